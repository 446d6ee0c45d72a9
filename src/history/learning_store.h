#pragma once
// The learning history on disk: appending a decision to both files, reading
// the JSON-lines file back, and counting it.
//
// "learning_history.jsonl" is the record the program reads; the CSV beside it
// is written for the user and never read. Both only grow. Every call opens,
// writes or reads, and closes its files before returning; nothing is cached,
// so counts always reflect the whole file. Meant for the GUI thread (one call
// at a time per process); two processes appending at once are safe.
//
// Failures come back as text (naming the file and the reason) for the window
// to show ("Learning Save Failed"); nothing here shows a box.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "history/learning_event.h"
#include "base/outcome.h"

namespace cull::history {

// Counts over the JSON-lines file: every record, the accepted AI picks and
// the other frames chosen. A record with another or no action counts in
// `total` only.
struct LearningStats {
    std::int64_t total = 0;
    std::int64_t accepted = 0;
    std::int64_t changed = 0;

    friend bool operator==(const LearningStats&, const LearningStats&) = default;
};

// Appends the record as one JSON line, then as one CSV row (the CSV gets its
// header when this call creates it; an existing empty CSV gets none).
// A record that cannot be encoded is not written at all. A failure ends the
// call at once and is not undone: when the CSV fails after the JSON line went
// out, that line stays and counts from then on.
base::Outcome append_learning_event(const LearningEvent& event);

// The text of the "Learning Save Failed" box for a failure of the above:
// "Could not save learning record:\n\n{error}".
std::string learning_save_failure_text(const std::string& error);

// The records of a JSON-lines file in file order. Lines end at LF, CR LF or
// CR. Lines that do not parse (blank, cut off, edited by hand, not UTF-8) are
// skipped silently, and so is valid JSON that is not an object: the program
// only writes objects, so anything else is not a decision.
struct LearningRead {
    std::vector<nlohmann::json> events;
    std::string error;  // the history could not be read at all; `events` is then empty
    bool ok() const { return error.empty(); }
};

// The records of this user's history. A missing file is an empty history
// (and is not created); an error means the data folder could not be made or
// the file could not be opened or read.
LearningRead read_learning_events();
// The same for a given file.
LearningRead read_learning_events(const std::filesystem::path& jsonl);

// Counting of records, comparing the "action" text exactly.
LearningStats count_learning_events(const std::vector<nlohmann::json>& events);

// The counts of this user's history, or no counts and the reason when the
// history cannot be read at all: an unreadable history is not reported as
// an empty one, so the window can say so instead of showing 0 decisions.
// Counts the same records as `read_learning_events` without keeping them:
// the whole file is read on every call (about 8 ms per 1,000 records).
struct StatsResult {
    std::optional<LearningStats> stats;
    std::string error;  // set exactly when `stats` is empty
};
StatsResult learning_stats();
// The same for a given file.
StatsResult learning_stats(const std::filesystem::path& jsonl);

}  // namespace cull::history
