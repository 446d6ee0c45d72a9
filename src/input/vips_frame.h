#pragma once
// Turning a loaded libvips image into the reduced `RgbImage` both decoding
// paths return.
//
// The image arrives upright (the standard path has applied its orientation,
// RAW frames are never turned). It is converted to 8-bit RGB (grey gives
// three equal samples, alpha and other extra bands are dropped unblended,
// 16-bit samples keep their high byte, CMYK and other colour spaces go
// through libvips' conversion to sRGB) and reduced to the cap with a
// three-lobe Lanczos kernel widened by the reduction factor, on the 8-bit
// values. Returns nothing on any failure, including a libvips error raised
// while the pixels are pulled through the pipeline (a truncated file shows up
// here), and a set cancel flag while the pixels are computed. Never throws.
// Any thread.
#include <optional>
#include <vips/vips8>

#include "input/reduce.h"
#include "input/decode_options.h"
#include "input/rgb_image.h"

namespace cull::input {

std::optional<RgbImage> reduced_rgb_frame(vips::VImage image, int max_side,
                                          const DecodeOptions& options = {});

// The same conversion, resampled to exactly `size` (which the image must not
// be smaller than on either side for a faithful result). For display decodes
// that start from a partly reduced image but must match the frame size the
// full image would give.
std::optional<RgbImage> rgb_frame_of_size(vips::VImage image, FrameSize size,
                                          const DecodeOptions& options = {});

}  // namespace cull::input
