/*
 * Decodes two images with libvips and compares them sample by sample, answering false when either
 * cannot be read.
 */
#include "export/same_pixels.h"

#include <vips/vips8>

#include "input/vips_runtime.h"

namespace cull::exporting {

bool same_pixels(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (!input::start_vips()) return false;
    try {
        const auto open = [](const std::filesystem::path& p) {
            return vips::VImage::new_from_file(
                p.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail", true));
        };
        const vips::VImage x = open(a);
        const vips::VImage y = open(b);
        // Checked first because the libvips comparison would otherwise enlarge the smaller image,
        // repeat a single band and convert formats to make the two match.
        if (x.width() != y.width() || x.height() != y.height() || x.bands() != y.bands() ||
            x.format() != y.format())
            return false;
        // 255 where a sample is equal, 0 where not.
        return (x == y).min() == 255.0;
    } catch (const vips::VError&) {
        return false;
    }
}

}  // namespace cull::exporting
