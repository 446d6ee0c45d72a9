#include "input/decoder_versions.h"

#include <libraw/libraw.h>
#include <vips/vips.h>

#include <string>

namespace cull::input {

namespace {

// Raised whenever this library's own rules change which files decode or to
// which pixels (the formats accepted, the BMP decoder, how errors count),
// since facts measured under other rules must not be reused.
constexpr int DECODING_RULES = 3;

}  // namespace

std::string decoder_versions() {
    return std::string("libvips ") + vips_version_string() + ", LibRaw " + libraw_version() +
           ", stb_image (BMP), decoding rules " + std::to_string(DECODING_RULES);
}

}  // namespace cull::input
