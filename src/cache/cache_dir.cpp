#include "cache/cache_dir.h"

namespace cull::cache {

namespace fs = std::filesystem;

CacheDirEnv current_cache_dir_env() {
    return {history::current_data_dir_env().home, history::environment_value("LOCALAPPDATA"),
            history::environment_value("XDG_CACHE_HOME")};
}

fs::path cache_dir_location(history::Platform platform, const CacheDirEnv& env) {
    static constexpr history::UserFolderRule rule{"Library/Caches", "AppData/Local", ".cache"};
    return history::user_folder_location(platform, env.home, env.localappdata, env.xdg_cache_home, rule,
                                         CACHE_DIR_NAME);
}

fs::path facts_db_location() {
    const fs::path dir = cache_dir_location(history::current_platform(), current_cache_dir_env());
    return dir.empty() ? dir : dir / FACTS_DB_NAME;
}

}  // namespace cull::cache
