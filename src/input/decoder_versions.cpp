#include "input/decoder_versions.h"

#include <libraw/libraw.h>
#include <vips/vips.h>

namespace cull::input {

std::string decoder_versions() {
    return std::string("libvips ") + vips_version_string() + ", LibRaw " + libraw_version();
}

}  // namespace cull::input
