// Display images of the review panel: what the panel asks the loader for, in
// which order, and how an arriving image reaches the preview or a card.
// Nothing here decodes: the loader renders on its own threads, and a shown
// photo whose image has not arrived yet gets a placeholder of its box's size.
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "app/panel/card_layout.h"
#include "app/window/click_label.h"
#include "app/panel/image_box_label.h"
#include "app/display/display_images.h"
#include "app/panel/histogram_view.h"
#include "app/display/image_note.h"
#include "app/display/image_render.h"
#include "app/window/tamsel_app.h"
#include "metadata/shooting_text.h"

namespace cull::app {
namespace {

// How many groups ahead and behind, in the direction of travel, are loaded.
constexpr int GROUPS_AHEAD = 2;
constexpr int GROUPS_BEHIND = 1;
const QColor PLACEHOLDER_COLOUR(0xe4, 0xe4, 0xe4);

const char* const PATH_PROPERTY = "file_path";
const char* const PENDING_PROPERTY = "pending";

QPixmap placeholder(QSize box) {
    QPixmap pixmap(box);
    pixmap.fill(PLACEHOLDER_COLOUR);
    return pixmap;
}

// The group's preview first (what opening it shows), then its cards in order.
void add_group(std::vector<DisplayKey>& wanted, const GroupSummary& group) {
    if (!group.items.empty() && group.items.front())
        wanted.push_back({group.items.front()->file_path, DisplayKind::preview});
    for (const PhotoRef& item : group.items)
        if (item) wanted.push_back({item->file_path, DisplayKind::thumbnail});
}

int summary_index(const std::vector<GroupRef>& summaries, const GroupRef& group) {
    if (!group) return -1;
    for (std::size_t i = 0; i < summaries.size(); ++i)
        if (summaries[i] && summaries[i]->group == group->group) return static_cast<int>(i);
    return -1;
}

// Positions in `summaries` of the groups in the table's order (`row_groups`,
// one group id per row, a group's photos sharing its id); with no group in the
// table, the summaries' own order.
std::vector<int> group_order(const std::vector<std::string>& row_groups, const std::vector<GroupRef>& summaries) {
    std::unordered_map<std::string, int> index_of;
    for (std::size_t i = 0; i < summaries.size(); ++i)
        if (summaries[i]) index_of.emplace(summaries[i]->group, static_cast<int>(i));
    std::vector<int> order;
    std::vector<bool> seen(summaries.size(), false);
    for (const std::string& id : row_groups) {
        const auto it = index_of.find(id);
        if (it == index_of.end() || seen[static_cast<std::size_t>(it->second)]) continue;
        seen[static_cast<std::size_t>(it->second)] = true;
        order.push_back(it->second);
    }
    if (order.empty()) {
        order.resize(summaries.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    }
    return order;
}

}  // namespace

void TamselApp::follow_screen_ratio() {
    const double before = display_ratio();
    set_display_ratio(root->devicePixelRatioF());
    if (display_ratio() != before) display_images->reset();
}

void TamselApp::request_display_images() {
    // What is on screen first: the compare view's frames when it is open, or
    // the full-window view's large image.
    std::vector<DisplayKey> wanted = compare_wanted();
    if (current_photo && full_view) wanted.push_back({current_photo->file_path, DisplayKind::screen});
    if (current_photo) wanted.push_back({current_photo->file_path, DisplayKind::preview});
    if (current_photo && full_view) {
        // The culling view's strip shows the neighbours' thumbnails, and the
        // next and previous photo are a key press away: their large images
        // come next, so stepping through a shoot does not wait on each one.
        const std::vector<PhotoRef> around = photos_around(current_photo, FULL_VIEW_NEIGHBOURS);
        for (const PhotoRef& photo : around)
            if (photo) wanted.push_back({photo->file_path, DisplayKind::thumbnail});
        const auto at = std::find_if(around.begin(), around.end(), [this](const PhotoRef& p) {
            return p && p->file_path == current_photo->file_path;
        });
        if (at != around.end()) {
            if (at + 1 != around.end() && at[1]) wanted.push_back({at[1]->file_path, DisplayKind::screen});
            if (at != around.begin() && at[-1]) wanted.push_back({at[-1]->file_path, DisplayKind::screen});
        }
    }
    const int index = current_group ? summary_index(group_summaries, current_group) : -1;
    if (current_group) {
        for (const PhotoRef& item : current_group->items)
            if (item) wanted.push_back({item->file_path, DisplayKind::thumbnail});
    }
    if (index >= 0) {
        // One walk over the table's rows gives both the direction of travel
        // (from the group shown last) and the neighbours to load ahead.
        const std::vector<int> order = group_order(table_row_groups(), group_summaries);
        const auto at = std::find(order.begin(), order.end(), index);
        if (last_shown_group >= 0 && last_shown_group != index) {
            const auto from = std::find(order.begin(), order.end(), last_shown_group);
            if (from != order.end() && at != order.end()) travel_forward = at > from;
        }
        last_shown_group = index;
        if (at != order.end()) {
            const int pos = static_cast<int>(at - order.begin());
            const int step = travel_forward ? 1 : -1;
            std::vector<int> positions;
            for (int i = 1; i <= GROUPS_AHEAD; ++i) positions.push_back(pos + step * i);
            for (int i = 1; i <= GROUPS_BEHIND; ++i) positions.push_back(pos - step * i);
            for (int p : positions) {
                if (p < 0 || p >= static_cast<int>(order.size())) continue;
                const GroupRef& neighbour = group_summaries[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])];
                if (neighbour) add_group(wanted, *neighbour);
            }
        }
    }
    display_images->want(wanted);
}

void TamselApp::show_preview_image() {
    const DisplayImages::Entry entry =
        current_photo ? display_images->lookup({current_photo->file_path, DisplayKind::preview})
                      : DisplayImages::Entry{DisplayState::failed, QPixmap(), QPixmap(), nullptr};
    preview_canvas->setProperty(PENDING_PROPERTY, false);
    show_preview_facts(entry);
    preview_canvas->set_note(note_for(entry.state == DisplayState::ready && entry.damaged));
    switch (entry.state) {
        case DisplayState::ready:
            preview_img = clipping_overlay && !entry.clipping.isNull() ? entry.clipping : entry.pixmap;
            preview_canvas->setText(QString());
            preview_canvas->setPixmap(preview_img);
            break;
        case DisplayState::failed:
            preview_img = QPixmap();
            preview_canvas->clear();
            preview_canvas->setText(QStringLiteral("Preview unavailable"));
            break;
        case DisplayState::pending:
        case DisplayState::absent:
            preview_img = QPixmap();
            preview_canvas->setText(QString());
            preview_canvas->setPixmap(placeholder(display_box(DisplayKind::preview)));
            preview_canvas->setProperty(PENDING_PROPERTY, true);
            break;
    }
    update_full_view();
}

QWidget* TamselApp::make_card_image(QWidget* card, const PhotoRef& item) {
    const DisplayImages::Entry entry = display_images->lookup({item->file_path, DisplayKind::thumbnail});
    const QSize box = display_box(DisplayKind::thumbnail);
    ImageBoxLabel* label = nullptr;
    if (entry.state == DisplayState::failed) {
        label = new ImageBoxLabel(QStringLiteral("[No preview]"), card);
    } else {
        auto* image = new ClickLabel(card);
        const bool ready = entry.state == DisplayState::ready;
        image->setPixmap(ready ? entry.pixmap : placeholder(box));
        image->setProperty(PENDING_PROPERTY, !ready);
        // Too small for the note itself.
        if (ready && entry.damaged) image->setToolTip(DAMAGED_NOTE);
        image->setCursor(Qt::PointingHandCursor);
        image->on_click([this, item] { select_grid_photo(item); });
        label = image;
    }
    // Shown scaled into the card's box; the card keeps its size whatever it shows.
    label->set_box(CARD_THUMB_BOX, THUMB_SMALLEST);
    label->setObjectName(QStringLiteral("thumbnail"));
    label->setProperty(PATH_PROPERTY, QString::fromStdString(item->file_path));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void TamselApp::show_preview_facts(const DisplayImages::Entry& entry) {
    // The shooting data is known even for a photo whose pixels failed; the
    // histogram only for one on show.
    const std::shared_ptr<const DisplayFacts>& facts = entry.facts;
    shooting_label->setText(facts ? QString::fromStdString(facts->shooting_line) : QString());
    if (facts) {
        shooting_label->set_fit([shooting = facts->shooting](int width, const QFontMetrics& metrics) {
            const auto measure = [&metrics](std::string_view text) {
                return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            };
            return QString::fromStdString(metadata::shooting_line_fitting(shooting, width, measure));
        });
    } else {
        shooting_label->set_fit(nullptr);
    }
    const bool shown = entry.state == DisplayState::ready && facts && facts->histogram;
    histogram_view->show_facts(shown ? facts : nullptr);
    clipping_label->setText(shown ? QString::fromStdString(input::clipping_text(*facts->histogram)) : QString());
}

void TamselApp::toggle_clipping_overlay() {
    clipping_overlay = !clipping_overlay;
    if (current_photo) show_preview_image();
    show_preview_caption();
    // Every view on show follows, so J never switches one off unseen.
    if (loupe) loupe->set_clipping(clipping_overlay);
    if (full_view) full_view->set_clipping(clipping_overlay);
    if (compare) compare->set_clipping(clipping_overlay);
    status->setText(clipping_overlay ? QStringLiteral("Clipping shown: blown highlights red, blocked shadows blue (J hides it).")
                                     : QStringLiteral("Clipping hidden (J shows it)."));
}

void TamselApp::on_display_image(const DisplayKey& key) {
    if (key.kind == DisplayKind::compare) {
        if (compare) update_compare();
        return;
    }
    if (key.kind == DisplayKind::preview) {
        if (current_photo && current_photo->file_path == key.path) show_preview_image();
        return;
    }
    if (key.kind == DisplayKind::screen) {
        if (current_photo && current_photo->file_path == key.path) update_full_view();
        return;
    }
    if (key.kind == DisplayKind::thumbnail && full_view) update_full_view_strip();
    if (key.kind != DisplayKind::thumbnail || !current_group) return;
    // Cards are found by path: the sheet may have been rebuilt since the request.
    const auto& items = current_group->items;
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&key](const PhotoRef& p) { return p && p->file_path == key.path; });
    if (item == items.end()) return;
    const QString path = QString::fromStdString(key.path);
    for (QLabel* old : group_inner->findChildren<QLabel*>(QStringLiteral("thumbnail"))) {
        if (old->property(PATH_PROPERTY).toString() != path) continue;
        QWidget* card = old->parentWidget();
        if (!card || !card->layout()) continue;
        QWidget* fresh = make_card_image(card, *item);
        delete card->layout()->replaceWidget(old, fresh);
        old->hide();
        old->setParent(nullptr);  // out of the card's children before it goes
        old->deleteLater();
    }
}

}  // namespace cull::app
