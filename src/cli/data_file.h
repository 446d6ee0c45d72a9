#pragma once
// Where a file of this user's data folder is, worked out without creating
// anything, for verbs that only read it. Reads the environment; any thread.
#include <filesystem>

#include "base/data_dir.h"

namespace cull::cli {

// Empty when there is no home folder to find the data folder in.
inline std::filesystem::path data_file_path(const char* name) {
    const std::filesystem::path dir =
        base::data_dir_location(base::current_platform(), base::current_data_dir_env());
    return dir.empty() ? dir : dir / name;
}

}  // namespace cull::cli
