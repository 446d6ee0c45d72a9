#pragma once
// RAW+JPEG pairs: a camera RAW file and a JPEG or HEIF file of the same stem
// (compared without regard to case) in the same folder, showing the same
// picture, are one photo. The RAW is the pair's photo and is analysed as any
// photo; the other file is its companion: listed and reported with the RAW's
// scores, group, category and recommendation, never decoded for analysis.
//
// A companion's record says so in its why-text, "Companion of {RAW name}",
// which is all the review and the export need to find the pair again.
//
// Pure functions; any thread.
#include <string>
#include <string_view>

#include "analysis/photo_result.h"

namespace cull::analysis {

inline constexpr std::string_view COMPANION_WHY_PREFIX = "Companion of ";

// The file name of the RAW whose companion this record is; "" when the
// record is not a companion.
std::string companion_raw_name(const PhotoResult& record);

// Whether the record is a pair's companion.
inline bool is_companion(const PhotoResult& record) { return !companion_raw_name(record).empty(); }

// The RAW's file_path for a companion record (same folder); "" otherwise.
std::string companion_raw_path(const PhotoResult& record);

}  // namespace cull::analysis
