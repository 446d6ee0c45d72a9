#include "cache/cache_dir.h"

#include <cstdlib>

namespace cull::cache {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace

CacheDirEnv current_cache_dir_env() {
    return {history::current_data_dir_env().home, env_value("LOCALAPPDATA"),
            env_value("XDG_CACHE_HOME")};
}

fs::path cache_dir_location(history::Platform platform, const CacheDirEnv& env) {
    fs::path base;
    switch (platform) {
        case history::Platform::MacOS:
            if (!env.home) return {};
            base = fs::path(*env.home) / "Library" / "Caches";
            break;
        case history::Platform::Windows:
            if (env.localappdata && !env.localappdata->empty()) base = fs::path(*env.localappdata);
            else if (env.home) base = fs::path(*env.home) / "AppData" / "Local";
            else return {};
            break;
        case history::Platform::Other:
            if (env.xdg_cache_home && !env.xdg_cache_home->empty())
                base = fs::path(*env.xdg_cache_home);
            else if (env.home) base = fs::path(*env.home) / ".cache";
            else return {};
            break;
    }
    return base / CACHE_DIR_NAME;
}

fs::path facts_db_location() {
    const fs::path dir = cache_dir_location(history::current_platform(), current_cache_dir_env());
    return dir.empty() ? dir : dir / FACTS_DB_NAME;
}

}  // namespace cull::cache
