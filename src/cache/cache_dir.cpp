/*
 * Applies the shared per-user folder rule to the cache folder and adds the database's file name;
 * nothing is created here.
 */
#include "cache/cache_dir.h"

namespace cull::cache {

namespace fs = std::filesystem;

CacheDirEnv current_cache_dir_env() {
    return {base::current_data_dir_env().home, base::environment_value("LOCALAPPDATA"),
            base::environment_value("XDG_CACHE_HOME")};
}

fs::path cache_dir_location(base::Platform platform, const CacheDirEnv& env) {
    static constexpr base::UserFolderRule rule{"Library/Caches", "AppData/Local", ".cache"};
    return base::user_folder_location(platform, env.home, env.localappdata, env.xdg_cache_home, rule,
                                         CACHE_DIR_NAME);
}

fs::path facts_db_location() {
    const fs::path dir = cache_dir_location(base::current_platform(), current_cache_dir_env());
    // An empty path is passed on as it is: joining the file name to it would give a relative path
    // in the working folder.
    return dir.empty() ? dir : dir / FACTS_DB_NAME;
}

}  // namespace cull::cache
