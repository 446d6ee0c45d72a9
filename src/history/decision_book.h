#pragma once
// The reviewer's decisions, read back from the learning history: the one
// object that answers "what did the reviewer decide for this group of this
// folder?".
//
// A decision applies to a group of a scan when its folder names the same
// folder (both trimmed of white space and resolved to a canonical absolute
// path, so a trailing slash, a relative spelling or a symbolic link make no
// difference), its group id is the group's, and its AI pick is the group's AI
// pick by file name. Anything else belongs to another scan and is never
// returned. Of several decisions for one group the latest wins.
//
// Plain value; build it on one thread. Const members may be called from
// several threads at once (they only read the book and the file system);
// `record` must not run alongside anything else on the same object.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace cull::history {

struct ReviewDecision {
    std::string action;     // "accept_ai_pick" or "choose_this_instead"
    std::string user_pick;  // file name of the chosen frame (equals the AI pick's for an accept)

    friend bool operator==(const ReviewDecision&, const ReviewDecision&) = default;
};

class DecisionBook {
public:
    // The decisions of one folder, keyed by (group id, AI pick file name).
    using FolderDecisions = std::map<std::pair<std::string, std::string>, ReviewDecision>;

    // Reads the JSON-lines history once; a damaged or foreign line is skipped;
    // a missing file is an empty book. A history that cannot be read at all is
    // an empty book too, with the reason in read_error().
    static DecisionBook load(const std::filesystem::path& jsonl);
    // The same over records already read, in file order.
    static DecisionBook from_events(const std::vector<nlohmann::json>& events);

    // A decision made now (later than everything loaded); folder_text is the
    // folder field's text as recorded. An action other than the two decisions
    // is ignored, as it is when read back.
    void record(const std::string& folder_text, const std::string& group_id,
                const std::string& ai_pick, ReviewDecision decision);

    // The latest decision whose folder names the same folder as `folder`, with
    // the same group id and the same AI pick file name; std::nullopt otherwise.
    std::optional<ReviewDecision> find(const std::filesystem::path& folder,
                                       const std::string& group_id,
                                       const std::string& ai_pick) const;

    // Every decision that applies to `folder`, resolving it once: for callers
    // that look up many groups of one scan.
    FolderDecisions for_folder(const std::filesystem::path& folder) const;

    // Number of decisions that were taken in (loaded or recorded).
    std::size_t size() const { return count_; }
    // Why the history could not be read; empty when it was (or was missing).
    const std::string& read_error() const { return read_error_; }

    // The folder a text names: trimmed, made absolute and canonical (links
    // resolved; a part that no longer exists is kept as written, normalised).
    // Empty for a text that names no folder (blank).
    static std::string folder_key(const std::filesystem::path& folder);

private:
    // Resolves each distinct folder text once.
    const std::string& key_of_text(const std::string& folder_text);

    std::map<std::string, std::string> text_keys_;        // folder text -> folder key
    std::map<std::string, FolderDecisions> by_folder_;    // folder key -> its decisions
    std::size_t count_ = 0;
    std::string read_error_;
};

}  // namespace cull::history
