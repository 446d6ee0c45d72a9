/*
 * Works out the user's data folder in stages: the environment is read into a plain struct, a pure
 * function turns that struct, the platform and a rule of sub-folders into a path, and app_data_dir
 * then creates the folder. file_in_data_dir goes through app_data_dir, so asking for a file's path
 * also creates the folder. An unknown home travels as nullopt, then as an empty path, and becomes
 * an error text only in app_data_dir.
 */
#include "base/data_dir.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace cull::base {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> home_folder() {
#if defined(_WIN32)
    if (auto v = environment_value("USERPROFILE"); v && !v->empty()) return v;
    return std::nullopt;
#else
    if (auto v = environment_value("HOME"); v && !v->empty()) return v;
    // No HOME (a service or a stripped environment): the password entry.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested. pw_dir points into
    // buf, hence the copy on return.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
#endif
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
    return {home_folder(), environment_value("APPDATA"), environment_value("XDG_DATA_HOME")};
}

std::optional<std::string> environment_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

fs::path user_folder_location(Platform platform, const std::optional<std::string>& home,
                              const std::optional<std::string>& windows_base,
                              const std::optional<std::string>& xdg_base, const UserFolderRule& rule,
                              const char* name) {
    // Windows cannot hold an empty variable; an empty one counts as unset
    // everywhere rather than meaning the working folder.
    const std::optional<std::string>& base = platform == Platform::Windows ? windows_base
                                             : platform == Platform::Other  ? xdg_base
                                                                            : std::nullopt;
    // On macOS base is nullopt, so a set XDG or Windows variable has no effect there.
    if (base && !base->empty()) return fs::path(*base) / name;
    if (!home) return {};
    const char* under = platform == Platform::MacOS     ? rule.macos_under_home
                        : platform == Platform::Windows ? rule.windows_under_home
                                                        : rule.other_under_home;
    fs::path folder(*home);
    // "Library/Application Support" is added as "Library", then "Application Support", so the
    // platform's own separator joins them. An empty rule skips the loop and leaves `name` directly
    // under home.
    for (std::string_view rest = under; !rest.empty();) {  // one component at a time
        const std::size_t slash = rest.find('/');
        folder /= fs::path(std::string(rest.substr(0, slash)));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return folder / name;
}

fs::path data_dir_location(Platform platform, const DataDirEnv& env) {
    static constexpr UserFolderRule rule{"Library/Application Support", "", ".local/share"};
    return user_folder_location(platform, env.home, env.appdata, env.xdg_data_home, rule, DATA_DIR_NAME);
}

PathResult app_data_dir() {
    fs::path dir = data_dir_location(current_platform(), current_data_dir_env());
    if (dir.empty()) return {{}, "The home folder is unknown, so the data folder has no place."};
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Something other than a folder may already have this name without create_directories
    // reporting it. The last !ec keeps the error of a failed is_directory from being overwritten.
    if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return {dir, "Could not create the folder " + dir.string() + ": " + ec.message()};
    return {dir, {}};
}


PathResult file_in_data_dir(const char* name) {
    PathResult dir = app_data_dir();
    // The failed result may still carry the folder's path, so callers must test ok(), not whether
    // the path is empty.
    if (!dir.ok()) return dir;
    return {dir.path / name, {}};
}

}  // namespace cull::base
