#pragma once
// The texts of the group review panel and of the decision confirmations,
// built from plain values so they can be checked without a window.
// Pure functions, any thread; every text is UTF-8.
#include <cstddef>
#include <string>

#include "analysis/photo_result.h"

namespace cull::app {

// The rank explanation of a photo ranked `rank` of `total` in the group on
// show: a rank line, a rank verdict, then one line per score that clears a
// display threshold.
std::string rank_explanation(const analysis::PhotoResult& photo, int rank, int total);

// The explanation of a photo in no group: it has no rank to explain, only
// its scores (or that it could not be decoded).
std::string no_group_explanation(const analysis::PhotoResult& photo);

// The rank caption under a card: "Rank #r of t", the confidence, the
// recommendation, one per line.
std::string rank_caption(const analysis::PhotoResult& photo, int rank, int total);

// "AI PICK / SELECTED - ", "AI PICK - ", "SELECTED - " or nothing; the
// reviewer's recorded pick adds "YOUR PICK" after "AI PICK"
// ("AI PICK / YOUR PICK / SELECTED - ", "YOUR PICK - ", ...).
std::string card_badges(bool is_ai_pick, bool is_selected, bool is_your_pick = false);

// The whole caption of a card: badges and file name, then the rank caption.
std::string card_caption(const analysis::PhotoResult& photo, bool is_ai_pick, bool is_selected,
                         int rank, int total, bool is_your_pick = false);

// The header while a single photo is on show.
std::string photo_line(const analysis::PhotoResult& photo);

// The header while a group is on show; a reviewed group adds
// " | Your pick: {name}".
std::string group_header(const std::string& group, const std::string& type, std::size_t count,
                         const std::string& ai_pick_name, const std::string& your_pick_name = {});

// The feedback line of an opened group.
std::string reviewing_text(const std::string& group, std::size_t count);

// The content of the why-text box for a rank explanation.
std::string why_box_text(const std::string& explanation);

// "Group {current} of {total} | Reviewed {reviewed} | Remaining {remaining}";
// `current_index` is -1 when no group is open, and remaining never drops
// below zero.
std::string group_counter_text(int current_index, std::size_t total, std::size_t reviewed);

// The learning line: the band for the total, then the two counts.
std::string learning_line(long long total, long long accepted, long long changed);

// "No group" for a photo in no group, else its group id.
std::string group_or_none(const std::string& group_id);

}  // namespace cull::app
