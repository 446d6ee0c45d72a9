#pragma once
// What `--version` and the About box tell: the program's version and the
// version of each library that reads photos for it (libvips, LibRaw, Exiv2),
// as loaded at run time, so that a report about a photo that decodes wrongly
// names the decoder that did it. Pure; any thread; needs no initialisation.
#include <string>
#include <string_view>
#include <vector>

namespace cull::metadata {

struct LibraryVersion {
    std::string name;
    std::string version;
};

// libvips, LibRaw and Exiv2, in that order.
std::vector<LibraryVersion> photo_library_versions();

// "PROGRAM VERSION" on the first line, then one "NAME VERSION" line per
// library of photo_library_versions() and of `more` (e.g. Qt for the
// window); every line ends with a newline.
std::string version_text(std::string_view program, const std::vector<LibraryVersion>& more = {});

}  // namespace cull::metadata
