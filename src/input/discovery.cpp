#include "input/discovery.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string>
#include <system_error>

#include "input/code_points.h"
#include "input/extension.h"
#include "input/natural_key.h"

namespace cull::input {

namespace fs = std::filesystem;

namespace {

struct Found {
    fs::path path;
    std::u32string parent;  // the holding folder's path text, "/"-separated
    NaturalKey key;
};

bool names_output_folder(const fs::path& path) {
    return std::any_of(path.begin(), path.end(),
                       [](const fs::path& part) { return part.native() == OUTPUT_FOLDER_NAME; });
}

// True for a regular file, or a link that leads to one; false for anything
// else, broken links included.
bool is_photo_file_entry(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && !ec;  // follows links
}

bool is_real_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_symlink(ec) || ec) return false;  // linked folders are not entered
    return entry.is_directory(ec) && !ec;
}

// Lists one folder's entries; returns the real folders inside it. A folder
// that cannot be opened is passed over with everything below it; one that
// fails part-way keeps what was read.
std::vector<fs::path> list_folder(const fs::path& folder, std::vector<Found>& found) {
    std::vector<fs::path> sub_folders;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return sub_folders;
    const std::u32string parent = code_points_of(folder.generic_string());
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const fs::path name = entry.path().filename();
        if (name.native() == OUTPUT_FOLDER_NAME) continue;
        if (is_real_folder(entry)) {
            sub_folders.push_back(entry.path());
            continue;
        }
        if (!is_supported_extension(lower_extension(std::string_view(name.native())))) continue;
        if (!is_photo_file_entry(entry)) continue;
        found.push_back(Found{entry.path(), parent, natural_key(name.native())});
    }
    return sub_folders;
}

// Every folder of the tree once; an explicit stack, so depth costs no
// call stack.
void walk(const fs::path& top, std::vector<Found>& found) {
    std::vector<fs::path> pending{top};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::vector<fs::path> subs = list_folder(folder, found);
        pending.insert(pending.end(), std::make_move_iterator(subs.rbegin()),
                       std::make_move_iterator(subs.rend()));
    }
}

}  // namespace

std::vector<fs::path> find_images(const fs::path& folder) {
    std::vector<fs::path> result;
    try {
        if (folder.empty() || names_output_folder(folder)) return result;
        std::error_code ec;
        if (!fs::is_directory(folder, ec) || ec) return result;
        std::vector<Found> found;
        walk(folder, found);
        std::vector<std::size_t> order(found.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const int parent_order = found[a].parent.compare(found[b].parent);
            if (parent_order != 0) return parent_order < 0;
            return found[a].key < found[b].key;
        });
        result.reserve(found.size());
        for (std::size_t i : order) result.push_back(std::move(found[i].path));
    } catch (...) {
        // Out of memory on an enormous tree: nothing sensible is left to list.
        result.clear();
    }
    return result;
}

}  // namespace cull::input
