// The 100 % focus check: Z (in the key table) or a double-click on the
// preview opens a loupe on the photo on show; the loupe closes on Z or Esc.
#include <algorithm>

#include "app/image_render.h"
#include "app/loupe.h"
#include "app/tamsel_app.h"
#include "workers/display_pool.h"

namespace cull::app {

Loupe::Loader default_loupe_loader() {
    // On the display threads, ahead of the images loaded ahead: the user is
    // waiting for this one.
    return [](const std::string& path, std::function<void(QImage)> done) {
        workers::DisplayPool::shared().submit_first([path, done = std::move(done)] { done(Loupe::decode_full(path)); });
    };
}

void TamselApp::setup_loupe() {
    // Z is in the window's key table (navigation.cpp).
    loupe_loader = default_loupe_loader();
    preview_canvas->on_image_double_click([this](QPointF point) { open_loupe(point); });
}

void TamselApp::open_loupe(std::optional<QPointF> preview_point) {
    if (!current_photo || loupe || compare) return;
    Loupe::Focus focus = [preview_point](QSize photo) {
        if (!preview_point) return QPointF(photo.width() / 2.0, photo.height() / 2.0);
        // The preview shows the photo fitted into its box, on white.
        const BoxFit fit = fit_in_box(photo.width(), photo.height(), PREVIEW_BOX);
        if (fit.size.isEmpty()) return QPointF(photo.width() / 2.0, photo.height() / 2.0);
        const double fx = (preview_point->x() - fit.offset.x()) / fit.size.width();
        const double fy = (preview_point->y() - fit.offset.y()) / fit.size.height();
        return QPointF(std::clamp(fx, 0.0, 1.0) * photo.width(), std::clamp(fy, 0.0, 1.0) * photo.height());
    };
    loupe = Loupe::open(root, current_photo->file_path, std::move(focus), loupe_loader);
    loupe->set_clipping(clipping_overlay);
}

}  // namespace cull::app
