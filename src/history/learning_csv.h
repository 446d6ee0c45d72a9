#pragma once
// The CSV form of the learning history: the first 11 members of a record
// (the feature scores are left out), numbers as in the JSON line ("62.3",
// "0"), the quoting rule and CR LF row end shared with the report. The
// program writes this file and never reads it. Pure functions, any thread.
#include <array>
#include <string>
#include <string_view>

#include "history/learning_event.h"

namespace cull::history {

inline constexpr std::array<std::string_view, 11> LEARNING_CSV_COLUMNS = {
    "timestamp", "action",        "profile",      "folder",          "group_id", "ai_pick",
    "user_pick", "ai_score",      "user_score",   "ai_confidence",   "user_confidence",
};

// The header row, CR LF included.
std::string learning_csv_header();

// One record's row, CR LF included.
std::string learning_csv_row(const LearningEvent& event);

}  // namespace cull::history
