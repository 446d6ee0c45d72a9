#include "history/decision_book.h"

#include <string_view>
#include <system_error>

#include "history/learning_event.h"
#include "history/line_reader.h"

namespace cull::history {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SPACE = " \t\n\v\f\r";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(SPACE);
    return text.substr(first, last - first + 1);
}

// The text member `key` of a record, or nothing when missing or not a text.
const std::string* text_member(const nlohmann::json& event, const char* key) {
    auto it = event.find(key);
    if (it == event.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

bool is_decision(std::string_view action) {
    return action == ACTION_ACCEPT_AI_PICK || action == ACTION_CHOOSE_THIS_INSTEAD;
}

// Takes one record into the book when it holds a decision with every member it
// needs; anything else (another action, a member missing or of another type)
// is a foreign record and skipped.
void take_event(DecisionBook& book, const nlohmann::json& event) {
    if (!event.is_object()) return;
    const std::string* action = text_member(event, "action");
    const std::string* folder = text_member(event, "folder");
    const std::string* group = text_member(event, "group_id");
    const std::string* ai_pick = text_member(event, "ai_pick");
    const std::string* user_pick = text_member(event, "user_pick");
    if (!action || !folder || !group || !ai_pick || !user_pick) return;
    book.record(*folder, *group, *ai_pick, ReviewDecision{*action, *user_pick});
}

}  // namespace

std::string DecisionBook::folder_key(const fs::path& folder) {
    const std::string_view text = trimmed(folder.native());
    if (text.empty()) return {};
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(text), ec);
    if (ec) return {};
    // weakly_canonical resolves the links of the part that exists and keeps a
    // missing rest as written (a folder moved away since still has a name).
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) canonical = absolute.lexically_normal();
    std::string key = canonical.native();
    // "/a/b/" and "/a/b" name one folder.
    while (key.size() > 1 && key.back() == fs::path::preferred_separator) key.pop_back();
    return key;
}

const std::string& DecisionBook::key_of_text(const std::string& folder_text) {
    auto it = text_keys_.find(folder_text);
    if (it == text_keys_.end()) it = text_keys_.emplace(folder_text, folder_key(folder_text)).first;
    return it->second;
}

void DecisionBook::record(const std::string& folder_text, const std::string& group_id,
                          const std::string& ai_pick, ReviewDecision decision) {
    if (!is_decision(decision.action)) return;
    if (decision.action == ACTION_ACCEPT_AI_PICK) decision.user_pick = ai_pick;
    const std::string& key = key_of_text(folder_text);
    if (key.empty()) return;  // a blank folder field names no folder
    // Decisions arrive in time order, so the later one replaces the earlier.
    by_folder_[key][{group_id, ai_pick}] = std::move(decision);
    ++count_;
}

DecisionBook DecisionBook::from_events(const std::vector<nlohmann::json>& events) {
    DecisionBook book;
    for (const nlohmann::json& event : events) take_event(book, event);
    return book;
}

DecisionBook DecisionBook::load(const fs::path& jsonl) {
    DecisionBook book;
    // Streamed line by line: the history is never held whole.
    const LineScan scan = for_each_line(jsonl, [&](std::string_view line) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!event.is_discarded()) take_event(book, event);
    });
    if (!scan.error.empty()) {
        DecisionBook empty;
        empty.read_error_ = scan.error;
        return empty;
    }
    return book;
}

DecisionBook::FolderDecisions DecisionBook::for_folder(const fs::path& folder) const {
    const std::string key = folder_key(folder);
    if (key.empty()) return {};
    auto it = by_folder_.find(key);
    return it == by_folder_.end() ? FolderDecisions{} : it->second;
}

std::optional<ReviewDecision> DecisionBook::find(const fs::path& folder, const std::string& group_id,
                                                 const std::string& ai_pick) const {
    const std::string key = folder_key(folder);
    if (key.empty()) return std::nullopt;
    auto f = by_folder_.find(key);
    if (f == by_folder_.end()) return std::nullopt;
    auto d = f->second.find({group_id, ai_pick});
    if (d == f->second.end()) return std::nullopt;
    return d->second;
}

}  // namespace cull::history
