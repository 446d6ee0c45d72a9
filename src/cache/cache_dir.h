#pragma once
// The per-user cache folder "Brevant Photo Culling" and the measurement
// database inside it.
//
// macOS ~/Library/Caches, Windows %LOCALAPPDATA% (home when unset), elsewhere
// $XDG_CACHE_HOME when set and not empty, else ~/.cache. Everything in it can
// be rebuilt, so it is kept apart from the learning history's data folder.
// `cache_dir_location` only works the path out (pure, testable for every
// platform). Reads the environment, keeps no state; any thread.
#include <filesystem>
#include <optional>
#include <string>

#include "base/data_dir.h"

namespace cull::cache {

inline constexpr const char* CACHE_DIR_NAME = "Brevant Photo Culling";
inline constexpr const char* FACTS_DB_NAME = "measurements.sqlite";

struct CacheDirEnv {
    std::optional<std::string> home;            // the user's home folder
    std::optional<std::string> localappdata;    // LOCALAPPDATA
    std::optional<std::string> xdg_cache_home;  // XDG_CACHE_HOME
};

CacheDirEnv current_cache_dir_env();

// Empty path when the folder would need the home folder and it is unknown.
std::filesystem::path cache_dir_location(base::Platform platform, const CacheDirEnv& env);

// The measurement database of this user (not created here); empty when the
// home folder is unknown.
std::filesystem::path facts_db_location();

}  // namespace cull::cache
