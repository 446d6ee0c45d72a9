#include "input/vips_runtime.h"

#include <vips/vips.h>

#include <mutex>

namespace cull::input {

namespace {

void ignore_log(const char*, GLogLevelFlags, const char*, void*) {}

bool do_start() {
    if (vips_init("brevant-photo-culling") != 0) return false;
    // A cached operation would keep its source file open and its pixels in
    // memory after the call returns.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    // Loader warnings (damaged data that is still decoded) go nowhere.
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      ignore_log, nullptr);
    return true;
}

}  // namespace

bool start_vips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = do_start(); });
    return started;
}

}  // namespace cull::input
