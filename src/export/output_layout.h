#pragma once
// Where each photo's copy goes inside the output root: one folder per
// category and, for the frames filed as burst or stack groups, one folder per
// group inside it. Pure functions over the record; any thread.
#include <array>
#include <filesystem>
#include <string_view>

#include "analysis/photo_result.h"

namespace cull::exporting {

struct CategoryFolder {
    std::string_view category;
    std::string_view folder;
};

// The six category folders, in the order they are created. Bursts (03) come
// before stacks (04), the reverse of their sort ranks.
extern const std::array<CategoryFolder, 6> CATEGORY_FOLDERS;

// Folder name of a category label; "05_Review" for a label outside the six,
// the empty label included.
std::string_view category_folder(std::string_view category);

// The folder, relative to the output root, that receives the record's copy.
std::filesystem::path destination_folder(const analysis::PhotoResult& record);

}  // namespace cull::exporting
