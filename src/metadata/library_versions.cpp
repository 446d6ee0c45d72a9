/*
 * Gathers the names and versions of the photo libraries and lays them out as text below the
 * program's own version.
 */
#include "metadata/library_versions.h"

#include <libraw/libraw.h>
#include <vips/vips.h>

#include <exiv2/exiv2.hpp>

#include "program_version.h"

namespace cull::metadata {

std::vector<LibraryVersion> photo_library_versions() {
    return {
        {"libvips", vips_version_string()},
        {"LibRaw", libraw_version()},
        {"Exiv2", Exiv2::versionString()},
    };
}

std::string version_text(std::string_view program, const std::vector<LibraryVersion>& more) {
    std::string text = std::string(program) + " " + PROGRAM_VERSION + "\n";
    std::vector<LibraryVersion> libraries = photo_library_versions();
    // Goes after the three fixed libraries, so the caller's come last, in the order given; an
    // empty `more` adds no lines.
    libraries.insert(libraries.end(), more.begin(), more.end());
    for (const LibraryVersion& library : libraries) text += library.name + " " + library.version + "\n";
    return text;
}

}  // namespace cull::metadata
