// The compare view: the photo in the preview on the left, the group's AI
// pick (or the frame after it) on the right, both from the display threads.
// Which frames are on show and what its keys do (rows of the key table in
// navigation.cpp) is decided here; the view itself (compare_view.*) only
// draws and zooms. It opens as a modal view: it owns the keys while open.
#include <QLabel>

#include "app/views/compare_view.h"
#include "app/window/review_names.h"
#include "app/window/tamsel_app.h"

namespace cull::app {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool is_member(const std::vector<PhotoRef>& items, const PhotoRef& photo) {
    for (const PhotoRef& item : items)
        if (item && photo && item->file_path == photo->file_path) return true;
    return false;
}

}  // namespace

void TamselApp::open_compare() {
    if (compare || loupe || !current_group || !current_photo) return;
    const auto partner = compare_partner(current_group->items, current_photo);
    if (!partner) {
        status->setText(QStringLiteral("Nothing to compare with: the group has one photo."));
        return;
    }
    compare_side = 0;  // the keys start on the photo on show
    compare_right = current_group->items[static_cast<std::size_t>(*partner)];
    QWidget* before = root->focusWidget();
    compare = CompareView::open(root, loupe_loader);
    compare->set_clipping(clipping_overlay);
    // However it closes (C, Esc, a new scan), it is gone for the window at once.
    compare->on_close = [this] {
        compare = nullptr;
        compare_right = nullptr;
    };
    modal_views->open(View::Compare, compare, before);
    request_display_images();
    update_compare();
}

void TamselApp::close_compare() {
    if (compare) compare->close_view();
}

void TamselApp::toggle_compare() {
    if (compare) {
        close_compare();
        return;
    }
    open_compare();
}

void TamselApp::toggle_compare_zoom() {
    if (compare) compare->set_zoomed(!compare->zoomed());
}

void TamselApp::compare_arrow(int arrow) {
    if (!settle_compare()) return;
    static constexpr int dx[] = {-1, 1, 0, 0};
    static constexpr int dy[] = {0, 0, -1, 1};
    if (arrow < 0 || arrow > 3) return;
    if (compare->zoomed()) {
        compare->pan_step(dx[arrow], dy[arrow]);
        return;
    }
    if (dx[arrow] == 0) return;
    const auto next = step_compare(current_group->items, current_photo, compare_right, dx[arrow]);
    if (!next) return;  // the end of the group: the frame stays
    compare_right = current_group->items[static_cast<std::size_t>(*next)];
    request_display_images();
    update_compare();
}

void TamselApp::compare_advance() {
    if (!settle_compare()) return;
    const auto& items = current_group->items;
    const bool right = compare_side == 1;
    const auto next = right ? step_compare(items, current_photo, compare_right, 1)
                            : step_compare(items, compare_right, current_photo, 1);
    if (!next) {
        status->setText(QStringLiteral("Last frame of the group"));
        return;
    }
    const PhotoRef& to = items[static_cast<std::size_t>(*next)];
    if (right)
        compare_right = to;
    else
        select_grid_photo(to);  // the left frame is the photo on show: as a card chosen
    request_display_images();
    update_compare();
}

bool TamselApp::settle_compare() {
    if (!compare) return false;
    if (!current_group || !current_photo || !is_member(current_group->items, current_photo)) {
        close_compare();  // the photo on show is in no group to compare within
        return false;
    }
    const auto& items = current_group->items;
    if (!compare_right || compare_right->file_path == current_photo->file_path || !is_member(items, compare_right)) {
        const auto partner = compare_partner(items, current_photo);
        if (!partner) {
            close_compare();
            return false;
        }
        compare_right = items[static_cast<std::size_t>(*partner)];
    }
    return true;
}

CompareView::Half TamselApp::compare_half(const PhotoRef& photo) {
    CompareView::Half half;
    half.path = photo->file_path;
    const auto [rank, total] = rank_in_current_group(*photo);
    const QString dot = QStringLiteral(" \u00B7 ");
    half.title = qs(photo->file_name) + dot + QStringLiteral("Rank #%1 of %2").arg(rank).arg(total) + dot +
                 QStringLiteral("Score ") + qs(photo->overall_score.text());
    if (ai_pick_for_group && ai_pick_for_group->file_path == photo->file_path)
        half.title += dot + QStringLiteral("AI pick");
    if (const QString badge = verdict_badge(photo); !badge.isEmpty()) half.title += dot + badge;
    const DisplayImages::Entry entry = display_images->lookup({photo->file_path, DisplayKind::compare});
    if (entry.facts) half.shooting = qs(entry.facts->shooting_line);
    switch (entry.state) {
        case DisplayState::ready:
            half.state = CompareView::HalfState::ready;
            half.frame = entry.pixmap;
            half.damaged = entry.damaged;
            break;
        case DisplayState::failed: half.state = CompareView::HalfState::unavailable; break;
        case DisplayState::pending:
        case DisplayState::absent: half.state = CompareView::HalfState::loading; break;
    }
    return half;
}

void TamselApp::update_compare() {
    if (!settle_compare()) return;
    compare->set_halves(compare_half(current_photo), compare_half(compare_right));
    compare->set_active_side(compare_side);
    compare->set_status(feedback_status->text() + QStringLiteral("   |   ") + group_counter_label->text());
}

std::vector<DisplayKey> TamselApp::compare_wanted() {
    std::vector<DisplayKey> wanted;
    if (!settle_compare()) return wanted;
    wanted.push_back({current_photo->file_path, DisplayKind::compare});
    wanted.push_back({compare_right->file_path, DisplayKind::compare});
    // The frames Right and Left would show next.
    for (int step : {1, -1}) {
        const auto next = step_compare(current_group->items, current_photo, compare_right, step);
        if (next) wanted.push_back({current_group->items[static_cast<std::size_t>(*next)]->file_path, DisplayKind::compare});
    }
    return wanted;
}

}  // namespace cull::app
