/*
 * Lays out the column names and one record's values for base::csv_row, which turns each list into
 * a row.
 */
#include "history/learning_csv.h"

#include <vector>

#include "base/number_text.h"
#include "history/json_line.h"

namespace cull::history {

std::string learning_csv_header() {
    return base::csv_row(std::vector<std::string>(LEARNING_CSV_COLUMNS.begin(), LEARNING_CSV_COLUMNS.end()));
}

std::string learning_csv_row(const LearningEvent& e) {
    // Must follow the order of LEARNING_CSV_COLUMNS by hand: swapping two values here still
    // compiles.
    return base::csv_row({
        e.timestamp,
        e.action,
        e.profile,
        e.folder,
        e.group_id,
        e.ai_pick,
        e.user_pick,
        number_text(e.ai_score),
        number_text(e.user_score),
        e.ai_confidence,
        e.user_confidence,
    });
}

}  // namespace cull::history
