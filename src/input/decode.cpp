/*
 * Picks one of two decoders from the file's name alone, before any content is read.
 */
#include "input/decode.h"

#include "input/extension.h"

namespace cull::input {

std::optional<RgbImage> safe_read_image(const std::filesystem::path& path, int max_side,
                                        const DecodeOptions& options) {
    try {
        if (is_raw_extension(path_extension(path))) return read_raw_preview(path, max_side, options);
        return read_standard_image(path, max_side, options);
    } catch (...) {
        // Also covers the extension lookup, which runs outside both readers' own handlers.
        return std::nullopt;
    }
}

}  // namespace cull::input
