// Thumbnail and preview caches of the review panel. Rendering happens on the
// GUI thread, on demand or from the pre-warm timers; a failed rendering is
// cached as a null pixmap so a bad file is decoded at most once per scan.
#include <exception>
#include <filesystem>

#include "app/image_render.h"
#include "app/tamsel_app.h"

namespace cull::app {
namespace {

using Renderer = QImage (*)(const std::filesystem::path&, QSize);

QPixmap cached_render(std::unordered_map<std::string, QPixmap>& cache,
                      const std::string& file_path, Renderer render, QSize box) {
    if (auto it = cache.find(file_path); it != cache.end()) return it->second;
    QPixmap pixmap;
    try {
        const QImage image = render(std::filesystem::path(file_path), box);
        if (!image.isNull()) pixmap = QPixmap::fromImage(image);
    } catch (const std::exception&) {
        pixmap = QPixmap();  // not reported: the card or preview says so
    }
    cache.emplace(file_path, pixmap);
    return pixmap;
}

}  // namespace

QPixmap TamselApp::get_thumb(const std::string& file_path) {
    return cached_render(thumb_cache, file_path, &make_thumb, THUMB_BOX);
}

QPixmap TamselApp::get_preview(const std::string& file_path) {
    return cached_render(preview_cache, file_path, &make_preview, PREVIEW_BOX);
}

void TamselApp::prewarm_group_cache(const GroupRef& group) {
    if (!group) return;
    try {
        for (const PhotoRef& item : group->items) {
            if (item && !thumb_cache.contains(item->file_path)) get_thumb(item->file_path);
        }
        if (!group->items.empty() && group->items.front()) {
            const std::string& first = group->items.front()->file_path;
            if (!preview_cache.contains(first)) get_preview(first);
        }
    } catch (const std::exception&) {
        // A pre-warm is only a head start; the display renders on demand.
    }
}

}  // namespace cull::app
