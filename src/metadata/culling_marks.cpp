/*
 * Translates a cull result into XMP fields in layers, where later ones win: the category's mark
 * from the table, then the photo's role in its group, then the reviewer's own marks. Keywords
 * accumulate along the way. The properties are filled from the record and the role alone, so they
 * still show the program's verdict after a reviewer overrides it.
 */
#include "metadata/culling_marks.h"

#include <algorithm>
#include <string>

#include "analysis/vocabulary.h"

namespace cull::metadata {

namespace category = analysis::category;

// category_mark falls back on index 4, so Review must stay the fifth row.
const std::array<CategoryMark, 6> CATEGORY_MARKS = {{
    {category::TOP_PICKS, "Top Picks", 5, ""},
    {category::ALTERNATES, "Alternates", 4, ""},
    {category::STACK_GROUPS, "Stack Groups", 3, "Purple"},
    {category::BURST_GROUPS, "Burst Groups", 2, ""},
    {category::REVIEW, "Review", 0, "Yellow"},
    {category::REJECTS, "Rejects", REJECTED_RATING, "Red"},
}};

const CategoryMark& category_mark(std::string_view label) {
    for (const CategoryMark& m : CATEGORY_MARKS)
        if (m.category == label) return m;
    return CATEGORY_MARKS[4];  // the export files unknown labels under "Review" too
}

namespace {

// The bar separates hierarchy levels: "Burst Groups" becomes "Culling|Burst Groups".
std::string keyword(std::string_view leaf) {
    return std::string(KEYWORD_ROOT) + "|" + std::string(leaf);
}

}  // namespace

XmpFields culling_fields(const analysis::PhotoResult& record, PickRole role, const ReviewerMarks* marks) {
    const CategoryMark& mark = category_mark(record.category);
    XmpFields f;
    f.rating = mark.rating;
    f.label = std::string(mark.label);
    if (role == PickRole::reviewer_pick) {
        f.rating = REVIEWER_PICK_RATING;
        f.label = std::string(REVIEWER_PICK_LABEL);
    } else if (role == PickRole::overruled_ai_pick) {
        // Lowers only: 5 becomes 4, while 3 or a reject's -1 stays.
        f.rating = std::min(f.rating, OVERRULED_AI_PICK_MAX_RATING);
    }

    // An unknown category gets the Review keyword here, though the Category property below keeps
    // its original text.
    f.keywords.push_back(keyword(mark.keyword));
    if (!record.group_id.empty()) f.keywords.push_back(keyword("Group " + record.group_id));
    if (role == PickRole::reviewer_pick) f.keywords.push_back(keyword(REVIEWER_PICK_KEYWORD));

    if (marks) {
        // The reviewer's word beats the program's guess, field by field, and
        // the packet never says two things at once: a reject is -1 whatever
        // its stars; a pick is never rated as rejected, nor keeps the red
        // label that marks the program's reject.
        if (marks->stars > 0) f.rating = marks->stars;
        // Tested before `picked`, so a photo with both flags is a reject and gets no Picked
        // keyword.
        if (marks->rejected) {
            f.rating = REJECTED_RATING;
            f.pick_label = PICK_LABEL_REJECTED;
        } else if (marks->picked) {
            // A program reject picked without stars rises from -1 to 0; one given 3 stars keeps 3.
            f.rating = std::max(f.rating, 0);
            // The label comparison spares the green that a reviewer_pick role has already set.
            if (mark.category == category::REJECTS && f.label == mark.label) f.label.clear();
            f.keywords.push_back(keyword(PICKED_KEYWORD));
            f.pick_label = PICK_LABEL_ACCEPTED;
        }
        // Comes after the clearing above, so a red label the reviewer chose survives a pick.
        if (!marks->label.empty()) f.label = std::string(marks->label);
    }

    f.properties = {
        {"Category", record.category},
        {"Confidence", record.confidence},
        {"Recommendation", record.recommendation},
        {"OverallScore", record.overall_score.text()},
        {"Sharpness", record.sharpness.text()},
        {"ExposureScore", record.exposure_score.text()},
        {"ContrastScore", record.contrast_score.text()},
        {"NoiseScore", record.noise_score.text()},
    };
    if (!record.group_id.empty()) f.properties.emplace_back("Group", record.group_id);
    // These flags are written only when they apply; absence stands for false.
    if (role == PickRole::reviewer_pick) f.properties.emplace_back("ReviewerPick", "True");
    if (role == PickRole::overruled_ai_pick) f.properties.emplace_back("AIPickOverruled", "True");
    return f;
}

}  // namespace cull::metadata
