#include "history/learning_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "history/append_file.h"
#include "history/data_dir.h"
#include "history/json_line.h"
#include "history/learning_csv.h"

namespace cull::history {

namespace fs = std::filesystem;

namespace {

void add_line(std::string_view line, std::vector<nlohmann::json>& events) {
    if (line.empty()) return;
    // No exceptions: a broken line is expected and simply skipped.
    nlohmann::json value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (value.is_object()) events.push_back(std::move(value));
}

std::string read_failure(const fs::path& path, int err) {
    return "Could not read " + path.string() + ": " + std::strerror(err);
}

}  // namespace

Outcome append_learning_event(const LearningEvent& event) {
    // Encode first: a record with no valid form must leave both files alone.
    EncodedLine line = json_line(event);
    if (!line.ok()) return Outcome::failure(line.error);
    const std::string row = learning_csv_row(event);

    PathResult jsonl = learning_jsonl();
    if (!jsonl.ok()) return Outcome::failure(jsonl.error);
    if (Outcome out = append_record(jsonl.path, {}, line.text, JSON_LINE_END); !out) return out;

    PathResult csv = learning_csv();
    if (!csv.ok()) return Outcome::failure(csv.error);
    return append_record(csv.path, learning_csv_header(), row, "\r\n");
}

std::string learning_save_failure_text(const std::string& error) {
    return "Could not save learning record:\n\n" + error;
}

LearningRead read_learning_events(const fs::path& path) {
    LearningRead result;
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return result;  // no decision recorded yet
        result.error = read_failure(path, errno);
        return result;
    }

    // Streamed in blocks: the history has no size limit.
    std::string pending;      // the start of a line not yet ended
    bool after_cr = false;    // the previous block ended in CR: a following LF belongs to it
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return {{}, read_failure(path, err)};
        }
        if (n == 0) break;
        std::string_view block(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        if (after_cr && block.front() == '\n') start = 1;
        after_cr = false;
        while (start < block.size()) {
            std::size_t end = block.find_first_of("\r\n", start);
            if (end == std::string_view::npos) {
                pending.append(block.substr(start));
                break;
            }
            if (pending.empty()) {
                add_line(block.substr(start, end - start), result.events);
            } else {
                pending.append(block.substr(start, end - start));
                add_line(pending, result.events);
                pending.clear();
            }
            start = end + 1;
            if (block[end] == '\r') {
                if (start < block.size()) {
                    if (block[start] == '\n') ++start;
                } else {
                    after_cr = true;
                }
            }
        }
    }
    ::close(fd);
    add_line(pending, result.events);  // a last line without a line end
    return result;
}

LearningRead read_learning_events() {
    PathResult jsonl = learning_jsonl();
    if (!jsonl.ok()) return {{}, jsonl.error};
    return read_learning_events(jsonl.path);
}

LearningStats count_learning_events(const std::vector<nlohmann::json>& events) {
    LearningStats stats;
    for (const nlohmann::json& event : events) {
        ++stats.total;
        auto action = event.find("action");
        if (action == event.end() || !action->is_string()) continue;
        const auto& text = action->get_ref<const std::string&>();
        if (text == ACTION_ACCEPT_AI_PICK) ++stats.accepted;
        else if (text == ACTION_CHOOSE_THIS_INSTEAD) ++stats.changed;
    }
    return stats;
}

StatsResult learning_stats() {
    LearningRead read = read_learning_events();
    if (!read.ok()) return {std::nullopt, read.error};
    return {count_learning_events(read.events), {}};
}

}  // namespace cull::history
