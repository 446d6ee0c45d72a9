#include "export/output_root_check.h"

#include "input/discovery.h"

namespace cull::exporting {

namespace fs = std::filesystem;

bool output_root_is_scanned(const fs::path& scanned_folder, const fs::path& output_root) {
    std::error_code ec;
    const fs::path folder = fs::canonical(scanned_folder, ec);
    if (ec) return false;
    // weakly_canonical resolves the part that exists (links included) and
    // normalises the rest.
    const fs::path root = fs::weakly_canonical(fs::absolute(output_root, ec), ec).lexically_normal();
    if (ec) return false;

    auto f = folder.begin();
    auto r = root.begin();
    for (; f != folder.end(); ++f, ++r) {
        // A trailing empty component ("a/b/") matches the end of the other.
        if (f->empty()) break;
        if (r == root.end() || *f != *r) return false;
    }
    for (; r != root.end(); ++r) {
        if (*r == fs::path(input::OUTPUT_FOLDER_NAME)) return false;
    }
    return true;
}

}  // namespace cull::exporting
