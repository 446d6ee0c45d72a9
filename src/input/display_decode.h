#pragma once
// Decoding a photo for display only: the same frame size and orientation as
// `safe_read_image` gives for the cap, reached by cheaper routes. The
// analysis never calls this, so its frames stay exactly as they are.
//
// - JPEG: decoded at 1/2, 1/4 or 1/8 of its size by the decoder itself (the
//   largest such shrink that still covers the frame wanted), then turned by
//   its EXIF orientation and resampled to the frame size.
// - RAW: the embedded preview when it covers the frame wanted and has the
//   sensor image's shape; else LibRaw's half-size develop when that covers
//   it; else the full develop of `read_raw_preview`. Never rotated.
// - Anything else: `read_standard_image`.
// - A damaged JPEG, PNG, TIFF or WebP (one these routes refuse): decoded as
//   far as its data goes, the rest mid-grey (decoded_rows.h), at the same
//   frame size, under the same pixel limit, when the file holds at least a
//   byte for every 64 pixels it claims. Only a decode that failed takes
//   this route, so an intact file costs what it did. A file that decodes
//   nothing still gives nothing.
//
// The result may differ from `safe_read_image` by a few levels per sample
// (other resampling, the camera's own rendering of a RAW preview), never in
// size. Free function without state; any thread; never throws.
#include <filesystem>
#include <optional>

#include "input/reduce.h"
#include "input/rgb_image.h"

namespace cull::input {

// The review window's preview: decoded at this cap and fitted into this box
// (at a device pixel ratio of 1). Its histogram is what `brevant-cull info`
// reports as the display image's clipping.
inline constexpr int PREVIEW_FRAME_CAP = 1100;
inline constexpr FrameSize PREVIEW_FRAME_BOX{520, 330};

// Which way a display decode went; for tests and measurements. `damaged`
// marks a frame of a damaged file, shown as far as it decodes: the window
// says so on it.
enum class DisplayRoute { none, standard, jpeg_shrunk, raw_embedded, raw_half_size, raw_full, damaged };

std::optional<RgbImage> read_display_image(const std::filesystem::path& path, int max_side,
                                           DisplayRoute* route = nullptr);

// The frame `read_display_image` gives, fitted into `box` (`fitted_size`),
// reached without making the cap's frame first: the JPEG shrink and the RAW
// preview only need to cover the fitted size, and one resampling takes the
// decode straight to it. What a boxed display image is made from.
std::optional<RgbImage> read_display_image_in_box(const std::filesystem::path& path, int max_side,
                                                  FrameSize box, DisplayRoute* route = nullptr);

// The damaged route alone, for a file whose exact decode (`safe_read_image`)
// has just failed at `max_side`: the frame that decode would have given, as
// far as the file decodes; nothing for a RAW or a file that decodes nothing.
std::optional<RgbImage> read_damaged_image(const std::filesystem::path& path, int max_side);

// A frame brought into `box` (`fitted_size`) by the resampling every frame
// gets; the frame itself when it already fits. Nothing on failure.
std::optional<RgbImage> frame_in_box(RgbImage frame, FrameSize box);

// The JPEG decode shrink (1, 2, 4 or 8) for an image of width x height whose
// frame is wanted at `wanted` (same orientation): the largest that keeps both
// sides at or above the wanted ones.
int jpeg_shrink_for(long long width, long long height, long long wanted_width,
                    long long wanted_height);

}  // namespace cull::input
