#pragma once
// What a photo's XMP says about the cull, so that every editor shows it: a
// star rating and colour label per category, keywords under "Culling", and
// the record's own values in the program's namespace. The reviewer's own
// marks (stars, colour, pick or reject flag), when given, take the rating
// and label over; the program's namespace keeps the category and scores.
//
// Pure functions over the record; any thread.
#include <array>
#include <string_view>

#include "analysis/photo_result.h"
#include "metadata/xmp_packet.h"

namespace cull::metadata {

// The photo's part in its group's review.
enum class PickRole {
    none,               // no decision concerns it (or it is in no group)
    reviewer_pick,      // the frame the reviewer chose, or the AI pick they accepted
    overruled_ai_pick,  // the group's AI pick, after the reviewer chose another frame
};

struct CategoryMark {
    std::string_view category;  // the category label
    std::string_view keyword;   // its keyword under "Culling"
    int rating;                 // xmp:Rating; -1 is the XMP value for rejected
    std::string_view label;     // xmp:Label; empty for none
};

// The six categories' marks. A label outside them is marked as "Review".
extern const std::array<CategoryMark, 6> CATEGORY_MARKS;
const CategoryMark& category_mark(std::string_view category);

// The reviewer's pick: five stars and a green label, whatever its category;
// an overruled AI pick keeps its category's mark with at most four stars.
inline constexpr int REVIEWER_PICK_RATING = 5;
inline constexpr std::string_view REVIEWER_PICK_LABEL = "Green";
inline constexpr int OVERRULED_AI_PICK_MAX_RATING = 4;

inline constexpr std::string_view KEYWORD_ROOT = "Culling";
inline constexpr std::string_view REVIEWER_PICK_KEYWORD = "Reviewer's pick";
inline constexpr std::string_view PICKED_KEYWORD = "Picked";

// xmp:Rating's value for a rejected photo.
inline constexpr int REJECTED_RATING = -1;

// The reviewer's own marks on a photo, in XMP terms (the export translates
// its verdict into these).
struct ReviewerMarks {
    int stars = 0;           // 1-5 become xmp:Rating; 0 leaves the rating to the rest
    std::string_view label;  // an xmp:Label name; empty leaves the label to the rest
    // "Culling|Picked" (dc:subject "Picked") and digiKam:PickLabel 3; the
    // rating is then at least 0, and a photo of Rejects loses its red label
    // unless `label` names a colour.
    bool picked = false;
    bool rejected = false;   // xmp:Rating -1 whatever the stars, digiKam:PickLabel 1
};

// The XMP fields of one photo's copy; `marks` null: the reviewer gave none,
// and the fields are the category's and the role's alone.
XmpFields culling_fields(const analysis::PhotoResult& record, PickRole role,
                         const ReviewerMarks* marks = nullptr);

}  // namespace cull::metadata
