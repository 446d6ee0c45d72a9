#pragma once
// The verdict journal: every change of a reviewer's verdict is one line
// appended to "verdicts.jsonl" in the per-user data folder, beside the
// learning history but never in it. The latest line for a path wins.
//
// A line is one JSON object:
//   {"path": canonical path, "size": bytes, "mtime_ns": modification time in
//    ns since the epoch, "flag": "pick"|"reject"|"none", "stars": 0-5,
//    "label": "Red"|...|"", "folder": the scan's folder, "time": ISO 8601 UTC}
// A path or folder that is not valid UTF-8 (a name from a disk in another
// encoding) has no exact JSON text: the line then also carries
// "path_bytes" / "folder_bytes", the exact bytes in lower-case hex, which
// win when read back; "path" / "folder" hold a readable form with U+FFFD in
// place of each stray byte.
// Damaged or foreign lines (bad JSON, missing or mistyped keys, a flag,
// stars or label outside the vocabulary) are skipped when read.
//
// Appending: each call is one write() with O_APPEND of whole lines, under the
// history's advisory lock, so two processes appending at once lose nothing
// (see append_file.h). Any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_dir.h"
#include "base/outcome.h"
#include "history/verdict.h"

namespace cull::history {

inline constexpr const char* VERDICT_JOURNAL_NAME = "verdicts.jsonl";

// "verdicts.jsonl" in the data folder (the folder is made sure of).
base::PathResult verdict_journal();

// Which version of a file a verdict was given to.
struct FileIdentity {
    std::string path;          // canonical path
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path` now (canonical path, size, mtime);
// nullopt when it cannot be read (missing, unreadable).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

struct VerdictLine {
    FileIdentity file;
    Verdict verdict;      // after the change
    std::string folder;   // the scan's folder as the reviewer named it
    std::string time;     // "2026-12-16T19:30:00Z"
};

// The line's JSON text, with its "\n".
std::string verdict_line_text(const VerdictLine& line);
// The line read back; nullopt for a damaged or foreign line.
std::optional<VerdictLine> parse_verdict_line(std::string_view text);

// Appends `lines` in one write. The failure text names the path and reason.
base::Outcome append_verdicts(const std::filesystem::path& journal,
                              const std::vector<VerdictLine>& lines);

// The current time as the journal writes it.
std::string verdict_time_now();

// What the journal says now: the latest line per canonical path.
// Reading 20,000 lines takes well under 100 ms.
class VerdictBook {
public:
    // A missing journal is an empty book; an unreadable one is an error text.
    static std::optional<VerdictBook> read(const std::filesystem::path& journal,
                                           std::string* error = nullptr);

    // A line just appended (the window's own, after append_verdicts).
    void add(const VerdictLine& line);

    struct Found {
        Verdict verdict;
        bool earlier_version = false;  // given to a file whose size or mtime differ now
    };
    // The verdict for the file with this identity (matched by canonical
    // path), nullopt when none or when the latest line is an empty verdict.
    std::optional<Found> find(const FileIdentity& now) const;

    const std::map<std::string, VerdictLine>& latest() const { return latest_; }
    // The latest line for a canonical path, whatever its verdict (null: none).
    const VerdictLine* line_for(const std::string& canonical_path) const;
    // When read() began (verdict_time_now()'s form): a line appended since
    // may be missing. Empty for a book not read from a journal.
    const std::string& read_time() const { return read_time_; }

private:
    std::map<std::string, VerdictLine> latest_;
    std::string read_time_;
};

}  // namespace cull::history
