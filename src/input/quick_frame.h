#pragma once
// A small upright frame of a photo, only to tell whether two files show the
// same picture (a RAW and its camera JPEG). Never what the analysis scores.
//
// - RAW: the embedded preview LibRaw finds, turned upright by the file's
//   flip. A RAW without a readable one (some converters' DNGs) is developed
//   at half size as the display path does, unless `raw` says preview_only:
//   then it gives no frame, at the cost of reading its headers.
// - JPEG: decoded at 1/8 of its size by the decoder itself, turned upright
//   by its EXIF orientation.
// - HEIF: its embedded thumbnail when it has one, else its primary image;
//   upright by its own transforms.
// - Anything else: no frame.
//
// The frame is reduced to at most `max_side` pixels on its longest side.
// Files are treated as hostile as on every other path: the format comes from
// the first bytes and a header above the default pixel limit is refused.
// Free function without state; any thread; never throws.
#include <filesystem>
#include <optional>

#include "input/rgb_image.h"

namespace cull::input {

enum class QuickRaw { preview_or_develop, preview_only };

std::optional<RgbImage> read_quick_frame(const std::filesystem::path& path, int max_side,
                                         QuickRaw raw = QuickRaw::preview_or_develop);

}  // namespace cull::input
