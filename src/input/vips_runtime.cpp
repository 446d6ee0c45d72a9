#include "input/vips_runtime.h"

#include <vips/vips.h>

#include <algorithm>
#include <mutex>

namespace cull::input {

namespace {

int default_threads = 1;

void ignore_log(const char*, GLogLevelFlags, const char*, void*) {}

bool do_start() {
    if (vips_init("brevant-photo-culling") != 0) return false;
    // A cached operation would keep its source file open and its pixels in
    // memory after the call returns.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    // One worker per libvips thread pool. A pool stops waiting once its last
    // piece of work is handed out and takes its error flag at that moment,
    // so an error still being raised by another worker is lost and the image
    // comes out with black or unwritten rows. The image's own setting
    // (vips_evaluation.h) does not reach the pool in which a loader decodes a
    // whole image before handing out rows (WebP): a damaged WebP gave a black
    // frame on most runs and no frame on some.
    default_threads = std::clamp(vips_concurrency_get(), 1, 99);
    vips_concurrency_set(1);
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

int vips_default_threads() {
    return start_vips() ? default_threads : 1;
}

std::mutex& vector_code_lock() {
    static std::mutex lock;
    return lock;
}

vips::VImage lanczos_resize(const vips::VImage& image, double hscale, double vscale) {
    const std::lock_guard lock(vector_code_lock());
    return image.resize(hscale, vips::VImage::option()
                                    ->set("vscale", vscale)
                                    ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                    ->set("gap", 0.0));
}

}  // namespace cull::input
