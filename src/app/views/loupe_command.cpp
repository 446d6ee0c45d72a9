// The views laid over the panel: the 100 % focus check (Z, or a
// double-click on the preview) and the full-window view (F). Both open as
// modal views: they own the keys while open and give the focus back.
#include <QLabel>
#include <algorithm>

#include "app/display/image_note.h"
#include "app/display/image_render.h"
#include "app/table/results_model.h"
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
    full_view->set_clipping(clipping_overlay);
    modal_views->open(View::FullWindow, full_view, before);
    request_display_images();  // its large image, rendered off this thread
    update_full_view();
}

void TamselApp::update_full_view() {
    if (!full_view) return;
    if (!current_photo) {
        full_view->show_photo({}, QString(), QString());
        full_view->set_note(QString());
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
    caption += QStringLiteral("   |   ") + QString::fromStdString(r->category);
    if (const QString badge = verdict_badge(r); !badge.isEmpty()) caption += QStringLiteral("   |   ") + badge;
    // Its own large image once rendered; until then the panel's preview as
    // it stands (the image, or its missing text).
    const DisplayImages::Entry large = display_images->lookup({r->file_path, DisplayKind::screen});
    const bool large_ready = large.state == DisplayState::ready;
    const QPixmap image = large_ready ? large.pixmap : preview_img;
    full_view->show_photo(image, preview_canvas->text().isEmpty() ? QStringLiteral("Loading\u2026")
                                                                  : preview_canvas->text(),
                          caption);
    full_view->set_note(large_ready ? note_for(large.damaged) : preview_canvas->note());
    update_full_view_strip();
}

void TamselApp::update_full_view_strip() {
    if (!full_view || !current_photo) return;
    std::vector<FullView::StripCell> strip;
    for (const PhotoRef& photo : photos_around(current_photo, FULL_VIEW_NEIGHBOURS)) {
        const DisplayImages::Entry thumb = display_images->lookup({photo->file_path, DisplayKind::thumbnail});
        strip.push_back({thumb.state == DisplayState::ready ? thumb.pixmap : QPixmap(),
                         QString::fromStdString(photo->file_name), verdict_badge(photo),
                         photo->file_path == current_photo->file_path});
    }
    full_view->set_strip(std::move(strip));
}

std::vector<PhotoRef> TamselApp::photos_around(const PhotoRef& photo, int radius) const {
    // The photos in the order Right and Left go through them in the full
    // window: rows of the photo view; frames of the group rows around it.
    std::vector<PhotoRef> order;
    const int row = current_table_row();
    const int rows = results_filter->rowCount();
    auto source = [&](int r) { return results_filter->mapToSource(results_filter->index(r, 0)).row(); };
    if (results_model->layout() == ResultsModel::Layout::Photos) {
        for (int r = std::max(0, row - radius); r < std::min(rows, row + radius + 1); ++r)
            if (const PhotoRef p = results_model->photo_at(source(r))) order.push_back(p);
    } else {
        for (int r = std::max(0, row - 1); r < std::min(rows, row + 2); ++r)
            if (const GroupRef g = results_model->group_at(source(r)))
                order.insert(order.end(), g->items.begin(), g->items.end());
    }
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](const PhotoRef& p) { return p && photo && p->file_path == photo->file_path; });
    if (at == order.end()) return photo ? std::vector<PhotoRef>{photo} : std::vector<PhotoRef>{};
    const long index = at - order.begin();
    const long from = std::max(0L, index - radius);
    const long to = std::min(static_cast<long>(order.size()), index + radius + 1);
    return {order.begin() + from, order.begin() + to};
}

}  // namespace cull::app
