/*
 * Maps a record's category label through one fixed table to its folder, then adds a group level
 * for burst and stack frames.
 */
#include "export/output_layout.h"

#include "analysis/vocabulary.h"

namespace cull::exporting {

namespace category = analysis::category;

const std::array<CategoryFolder, 6> CATEGORY_FOLDERS = {{
    {category::TOP_PICKS, "01_Top_Picks"},
    {category::ALTERNATES, "02_Alternates"},
    {category::BURST_GROUPS, "03_Burst_Groups"},
    {category::STACK_GROUPS, "04_Stack_Groups"},
    {category::REVIEW, "05_Review"},
    {category::REJECTS, "06_Rejects"},
}};

std::string_view category_folder(std::string_view label) {
    for (const CategoryFolder& c : CATEGORY_FOLDERS)
        if (c.category == label) return c.folder;
    return "05_Review";
}

std::filesystem::path destination_folder(const analysis::PhotoResult& record) {
    std::filesystem::path folder{std::string(category_folder(record.category))};
    const bool grouped_category =
        record.category == category::BURST_GROUPS || record.category == category::STACK_GROUPS;
    // A burst frame with group_id "b7" goes to "03_Burst_Groups/b7"; with an empty id it lands
    // directly in "03_Burst_Groups". In other categories group_id is ignored.
    if (grouped_category && !record.group_id.empty()) folder /= record.group_id;
    return folder;
}

}  // namespace cull::exporting
