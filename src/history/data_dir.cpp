/*
 * Works out the per-user folder for the program's data and makes sure it exists before handing out
 * the path of a file in it. The platform and the environment are read first and passed as plain
 * values to data_dir_location, which picks the folder without touching the system; app_data_dir
 * then creates it. Asking for either history file therefore creates the folder as a side effect,
 * but not the file.
 */
#include "history/data_dir.h"

#include <cstdlib>
#include <system_error>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace cull::history {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> home_folder() {
#if defined(_WIN32)
    if (auto v = env_value("USERPROFILE"); v && !v->empty()) return v;
    return std::nullopt;
#else
    if (auto v = env_value("HOME"); v && !v->empty()) return v;
    // No HOME (a service or a stripped environment): the password entry.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; the fixed size then stands in.
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A zero return with a null `found` means the user has no entry, so both are tested. pw_dir
    // points into buf, so it is copied out before buf goes away.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
#endif
}

PathResult file_in_data_dir(const char* name) {
    PathResult dir = app_data_dir();
    if (!dir.ok()) return dir;
    return {dir.path / name, {}};
}

}  // namespace

Platform current_platform() {
#if defined(__APPLE__)
    return Platform::MacOS;
#elif defined(_WIN32)
    return Platform::Windows;
#else
    return Platform::Other;
#endif
}

DataDirEnv current_data_dir_env() {
    return {home_folder(), env_value("APPDATA"), env_value("XDG_DATA_HOME")};
}

// On Platform::Other with home "/home/u" and XDG_DATA_HOME unset, the result is
// "/home/u/.local/share/" followed by DATA_DIR_NAME. An empty path means that no base is known.
fs::path data_dir_location(Platform platform, const DataDirEnv& env) {
    fs::path base;
    switch (platform) {
        case Platform::MacOS:
            if (!env.home) return {};
            base = fs::path(*env.home) / "Library" / "Application Support";
            break;
        case Platform::Windows:
            // Windows cannot hold an empty variable; treat one as unset rather
            // than writing into the working folder.
            if (env.appdata && !env.appdata->empty()) base = fs::path(*env.appdata);
            else if (env.home) base = fs::path(*env.home);
            else return {};
            break;
        case Platform::Other:
            if (env.xdg_data_home && !env.xdg_data_home->empty()) base = fs::path(*env.xdg_data_home);
            else if (env.home) base = fs::path(*env.home) / ".local" / "share";
            else return {};
            break;
    }
    return base / DATA_DIR_NAME;
}

PathResult app_data_dir() {
    fs::path dir = data_dir_location(current_platform(), current_data_dir_env());
    if (dir.empty()) return {{}, "The home folder is unknown, so the data folder has no place."};
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Catches a path that exists but is no folder. The last !ec keeps an error from is_directory
    // itself from being replaced by not_a_directory.
    if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return {dir, "Could not create the folder " + dir.string() + ": " + ec.message()};
    return {dir, {}};
}

PathResult learning_jsonl() { return file_in_data_dir(LEARNING_JSONL_NAME); }

PathResult learning_csv() { return file_in_data_dir(LEARNING_CSV_NAME); }

}  // namespace cull::history
