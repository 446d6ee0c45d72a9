#pragma once
// The per-photo record. Its 16 fields, in this order, are also the columns of
// the report. Made on the analysis thread, completed by the categorisation,
// and read-only once the analysis has returned (shared without locks).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/score.h"

namespace cull::analysis {

struct PhotoResult {
    std::string file_path;    // folder path joined with the path below it (native bytes)
    std::string file_name;    // last path component as on disk
    std::string extension;    // ".jpg": lower-cased, with the dot
    std::int64_t width;       // recorded pixel size of the file; 0 when unreadable
    std::int64_t height;
    Score sharpness;
    Score exposure_score;
    Score contrast_score;
    Score noise_score;
    Score overall_score;
    std::string confidence;
    std::string group_id;     // "G001"...; empty when in no group
    std::string category;
    std::string recommendation;
    std::string why_selected;
    std::string reason;
};

// Field names in record order: the report's header row.
inline constexpr std::array<std::string_view, 16> PHOTO_RESULT_FIELDS = {
    "file_path",      "file_name",     "extension",      "width",          "height",
    "sharpness",      "exposure_score", "contrast_score", "noise_score",   "overall_score",
    "confidence",     "group_id",      "category",       "recommendation", "why_selected",
    "reason",
};

}  // namespace cull::analysis
