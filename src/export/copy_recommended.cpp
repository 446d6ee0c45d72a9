#include "export/copy_recommended.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "export/file_copy.h"
#include "export/output_layout.h"
#include "export/report.h"
#include "export/root_lock.h"

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

// Creates `folder` with any missing parent; an existing folder (or a link to
// one) is simply used.
void make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) return;
    std::error_code probe;
    const std::string reason = fs::exists(folder, probe) && !fs::is_directory(folder, probe)
                                   ? std::string("a file of that name is in the way")
                                   : ec.message();
    throw std::runtime_error("Cannot create folder '" + folder.string() + "': " + reason);
}

bool source_exists(const fs::path& source) {
    struct stat st {};
    return ::stat(source.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR && errno != ELOOP);
}

}  // namespace

fs::path copy_recommended(const std::vector<analysis::PhotoResult>& results,
                          const fs::path& output_root) {
    make_folder(output_root);
    std::lock_guard turn(output_root_lock(output_root));

    for (const CategoryFolder& c : CATEGORY_FOLDERS) make_folder(output_root / c.folder);

    for (const analysis::PhotoResult& record : results) {
        const fs::path source(record.file_path);
        // A photo moved or deleted since the scan needs no folder of its own.
        if (!source_exists(source)) continue;
        const fs::path folder = output_root / destination_folder(record);
        make_folder(folder);
        copy_file_no_replace(source, folder / source.filename());
    }

    const fs::path report = output_root / REPORT_FILE_NAME;
    write_report(report, results);
    return report;
}

}  // namespace cull::exporting
