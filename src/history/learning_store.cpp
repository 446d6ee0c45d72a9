/*
 * Appends learning records to two files and reads or counts them back from the JSON-lines one.
 * Writing encodes the record in both forms before the first append, then handles the files in turn
 * and stops at the first failure. Both ways of reading get their lines from for_each_line: one
 * parses each line and keeps the objects, the other runs ActionScan over it and keeps only counts.
 * The two must accept the same lines and find the same action, or their totals would disagree.
 */
#include "history/learning_store.h"

#include <optional>
#include <string_view>

#include "history/append_file.h"
#include "base/data_dir.h"
#include "history/learning_files.h"
#include "history/json_line.h"
#include "history/learning_csv.h"
#include "history/line_reader.h"

namespace cull::history {

namespace fs = std::filesystem;

namespace {

void add_line(std::string_view line, std::vector<nlohmann::json>& events) {
    if (line.empty()) return;
    // No exceptions: a broken line is expected and simply skipped.
    nlohmann::json value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    // A failed parse yields a discarded value, which is not an object, so this one test drops
    // broken lines as well as arrays and bare values.
    if (value.is_object()) events.push_back(std::move(value));
}

// Checks that a line is a JSON object and picks out its top-level "action"
// text, without building the whole value: counting runs on every table fill.
class ActionScan final : public nlohmann::json_sax<nlohmann::json> {
public:
    // True when `line` parses to an object; `action` then holds its action.
    bool scan(std::string_view line) {
        // One scanner serves many lines, and a broken line can stop inside nested values, so every
        // field has to start afresh.
        depth_ = 0;
        is_object_ = false;
        next_is_action_ = false;
        action_.reset();
        // is_object_ is set at the opening brace, so a line cut off later is caught only by the
        // parser's own result.
        return nlohmann::json::sax_parse(line, this) && is_object_;
    }
    const std::optional<std::string>& action() const { return action_; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool string(string_t& text) override {
        // Takes only a string that directly follows a top-level action key: in {"action": ["x"]},
        // start_array has cleared the mark before x arrives.
        if (next_is_action_) action_ = std::move(text);
        return value();
    }
    bool start_object(std::size_t) override {
        // Tested before depth_ grows, since only the outermost value starts at depth 0.
        if (depth_ == 0) is_object_ = true;
        value();
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        value();
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        // A repeated key counts with its last value, as when reading the record.
        if (depth_ == 1 && name == "action") {
            next_is_action_ = true;
            // Without this, {"action": "a", "action": 5} would still report a; now the last value,
            // not being text, leaves none.
            action_.reset();
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Every value uses up the pending action mark, whatever its type; returning true lets the
    // parser go on.
    bool value() {
        next_is_action_ = false;
        return true;
    }

    int depth_ = 0;
    bool is_object_ = false;
    bool next_is_action_ = false;
    std::optional<std::string> action_;
};

void count_action(const std::optional<std::string>& action, LearningStats& stats) {
    ++stats.total;
    if (!action) return;
    if (*action == ACTION_ACCEPT_AI_PICK) ++stats.accepted;
    else if (*action == ACTION_CHOOSE_THIS_INSTEAD) ++stats.changed;
}

}  // namespace

base::Outcome append_learning_event(const LearningEvent& event) {
    // Encode first: a record with no valid form must leave both files alone.
    EncodedLine line = json_line(event);
    if (!line.ok()) return base::Outcome::failure(line.error);
    const std::string row = learning_csv_row(event);

    base::PathResult jsonl = learning_jsonl();
    if (!jsonl.ok()) return base::Outcome::failure(jsonl.error);
    if (base::Outcome out = append_record(jsonl.path, {}, line.text, JSON_LINE_END); !out) return out;

    base::PathResult csv = learning_csv();
    if (!csv.ok()) return base::Outcome::failure(csv.error);
    // CR LF on every platform, whereas the JSON file uses the platform's own line end.
    return append_record(csv.path, learning_csv_header(), row, "\r\n");
}

std::string learning_save_failure_text(const std::string& error) {
    return "Could not save learning record:\n\n" + error;
}

LearningRead read_learning_events(const fs::path& path) {
    LearningRead result;
    LineScan scan = for_each_line(path, [&](std::string_view line) { add_line(line, result.events); });
    // Lines before a read error may already be in result.events; a fresh result drops them.
    if (!scan.error.empty()) return {{}, scan.error};
    return result;
}

LearningRead read_learning_events() {
    base::PathResult jsonl = learning_jsonl();
    if (!jsonl.ok()) return {{}, jsonl.error};
    return read_learning_events(jsonl.path);
}

LearningStats count_learning_events(const std::vector<nlohmann::json>& events) {
    LearningStats stats;
    for (const nlohmann::json& event : events) {
        auto action = event.find("action");
        if (action != event.end() && action->is_string()) count_action(action->get<std::string>(), stats);
        else count_action(std::nullopt, stats);
    }
    return stats;
}

StatsResult learning_stats(const fs::path& jsonl) {
    // The same records as read_learning_events gives, counted as they stream by.
    LearningStats stats;
    ActionScan scanner;
    LineScan scan = for_each_line(jsonl, [&](std::string_view line) {
        if (!line.empty() && scanner.scan(line)) count_action(scanner.action(), stats);
    });
    // Counts gathered before the error may cover only part of the file, so they are dropped.
    if (!scan.error.empty()) return {std::nullopt, scan.error};
    return {stats, {}};
}

StatsResult learning_stats() {
    base::PathResult jsonl = learning_jsonl();
    if (!jsonl.ok()) return {std::nullopt, jsonl.error};
    return learning_stats(jsonl.path);
}

}  // namespace cull::history
