// The views laid over the panel: the 100 % focus check (Z, or a
// double-click on the preview) and the full-window view (F). Both open as
// modal views: they own the keys while open and give the focus back.
#include <QLabel>
#include <algorithm>

#include "app/display/image_render.h"
#include "app/views/loupe.h"
#include "app/panel/review_text.h"
#include "app/window/tamsel_app.h"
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
    QWidget* before = root->focusWidget();
    loupe = Loupe::open(root, current_photo->file_path, std::move(focus), loupe_loader);
    loupe->set_clipping(clipping_overlay);
    modal_views->open(View::Loupe, loupe, before);
}

void TamselApp::toggle_loupe() {
    if (loupe) {
        loupe->close_loupe();
        return;
    }
    open_loupe(std::nullopt);
}

void TamselApp::pan_loupe(int arrow) {
    if (!loupe) return;
    static constexpr int dx[] = {-1, 1, 0, 0};
    static constexpr int dy[] = {0, 0, -1, 1};
    if (arrow >= 0 && arrow < 4) loupe->pan_step(dx[arrow], dy[arrow]);
}

void TamselApp::toggle_full_view() {
    if (full_view) {
        full_view->close();
        return;
    }
    if (!current_photo) return;
    QWidget* before = root->focusWidget();
    full_view = FullView::open(root);
    modal_views->open(View::FullWindow, full_view, before);
    request_display_images();  // its large image, rendered off this thread
    update_full_view();
}

void TamselApp::update_full_view() {
    if (!full_view) return;
    if (!current_photo) {
        full_view->show_photo({}, QString(), QString());
        return;
    }
    const PhotoRef& r = current_photo;
    const bool is_ai_pick = ai_pick_for_group && ai_pick_for_group->file_path == r->file_path;
    QString caption = QString::fromStdString(card_badges(is_ai_pick, true) + r->file_name);
    if (current_group && r->group_id == current_group->group) {
        const auto [rank, total] = rank_in_current_group(*r);
        caption += QStringLiteral("   |   %1 of %2 in %3").arg(rank).arg(total).arg(QString::fromStdString(r->group_id));
    } else {
        caption += QStringLiteral("   |   in no group");
    }
    // Its own large image once rendered; until then the panel's preview as
    // it stands (the image, or its missing text).
    const DisplayImages::Entry large = display_images->lookup({r->file_path, DisplayKind::screen});
    const QPixmap image = large.state == DisplayState::ready ? large.pixmap : preview_img;
    full_view->show_photo(image, preview_canvas->text().isEmpty() ? QStringLiteral("Loading\u2026")
                                                                  : preview_canvas->text(),
                          caption);
}

}  // namespace cull::app
