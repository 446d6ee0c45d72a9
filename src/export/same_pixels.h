#pragma once
// Whether two image files hold the same picture: the same size, bands,
// sample format and every sample equal. Used before a copy is replaced by a
// version of it with another XMP packet, which must leave the image data as
// it was. Any thread; false for anything that does not decode whole.
#include <filesystem>

namespace cull::exporting {

bool same_pixels(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace cull::exporting
