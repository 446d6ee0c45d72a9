#pragma once
// The per-user data folder "Brevant Photo Culling", where the reviewer's
// work is kept.
//
// The location depends on the platform: macOS ~/Library/Application Support,
// Windows %APPDATA% (home when unset), elsewhere $XDG_DATA_HOME when set and
// not empty, else ~/.local/share. `data_dir_location` only works the path out
// (pure, testable for every platform); `app_data_dir` also creates it.
// Called on the GUI thread; reads the environment, keeps no state.
#include <filesystem>
#include <optional>
#include <string>

namespace cull::base {

inline constexpr const char* DATA_DIR_NAME = "Brevant Photo Culling";

enum class Platform { MacOS, Windows, Other };

// The platform this build runs on.
Platform current_platform();

// What the location depends on; unset variables are nullopt.
struct DataDirEnv {
    std::optional<std::string> home;           // the user's home folder
    std::optional<std::string> appdata;        // APPDATA
    std::optional<std::string> xdg_data_home;  // XDG_DATA_HOME
};

// The environment of this process (home from HOME, else the password entry;
// USERPROFILE on Windows).
DataDirEnv current_data_dir_env();

// Where the data folder lives for `platform`. Empty path when the folder
// would need the home folder and it is unknown.
std::filesystem::path data_dir_location(Platform platform, const DataDirEnv& env);

// The rule every per-user folder of the program follows: on Windows and
// elsewhere a base folder from the environment when set and not empty, else
// a folder under home; on macOS always a folder under home. Then `name`.
struct UserFolderRule {
    const char* macos_under_home;    // e.g. "Library/Application Support"
    const char* windows_under_home;  // when the Windows variable is unset
    const char* other_under_home;    // when the XDG variable is unset
};
std::filesystem::path user_folder_location(Platform platform, const std::optional<std::string>& home,
                                           const std::optional<std::string>& windows_base,
                                           const std::optional<std::string>& xdg_base,
                                           const UserFolderRule& rule, const char* name);

// An environment variable, nullopt when unset.
std::optional<std::string> environment_value(const char* name);

// A path, or the reason there is none.
struct PathResult {
    std::filesystem::path path;
    std::string error;  // empty when the path is usable
    bool ok() const { return error.empty(); }
};

// The data folder of this user, created with every missing parent on each
// call (an existing folder is fine). Fails with a text naming the folder and
// the reason when it cannot be created.
PathResult app_data_dir();

// The file `name` inside `app_data_dir()`: the folder is made sure of, the
// file is not created.
PathResult file_in_data_dir(const char* name);

}  // namespace cull::base
