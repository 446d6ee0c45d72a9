// Group review panel: which group and photo are on show, the header,
// feedback, explanation and counter texts, the contact-sheet cards and the
// reviewed marks. Images come from the display loader (image_cache.cpp).
#include <algorithm>

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/panel/card_layout.h"
#include "app/window/click_label.h"
#include "app/table/results_model.h"
#include "app/panel/review_text.h"
#include "app/window/styles.h"
#include "app/window/tamsel_app.h"

namespace cull::app {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool same_photo(const PhotoRef& a, const PhotoRef& b) {
    return a && b && a->file_path == b->file_path;
}

}  // namespace

void TamselApp::select_group_by_index(int index) {
    if (group_summaries.empty()) return;
    const int last = static_cast<int>(group_summaries.size()) - 1;
    index = std::clamp(index, 0, last);
    scan_review.set_group_index(index);
    const GroupRef group = group_summaries[static_cast<std::size_t>(index)];

    // Only a group row is selected (the photo view has none), quietly: the
    // group is opened once, below, not again by the selection handler.
    if (results_model->layout() == ResultsModel::Layout::Groups) {
        const int row = table_row_of_group(group->group);
        if (row >= 0) {
            selecting_quietly = true;
            select_table_row(row);
            selecting_quietly = false;
        }
    }
    show_group(group);
}

void TamselApp::show_group(const GroupRef& group_in, bool preserve_selection) {
    const GroupRef group = group_in;  // the argument may alias a field reassigned below
    if (!group) return;
    follow_screen_ratio();
    clear_group_review();
    scan_review.open_group(group);
    const PhotoRef ai_pick = ai_pick_for_group;

    if (preserve_selection && current_photo && ai_pick &&
        current_photo->group_id == ai_pick->group_id) {
        show_photo(PhotoRef(current_photo), false);
    } else if (ai_pick) {
        // A reviewed group opens on the frame the reviewer chose.
        const PhotoRef yours = scan_review.your_pick_in(*group);
        show_photo(yours ? yours : ai_pick, false);
    }

    group_header_label->setText(
        qs(group_header(group->group, group->type, group->items.size(),
                        ai_pick ? ai_pick->file_name : std::string(), scan_review.your_pick_name(group->group))));
    feedback_status->setText(qs(reviewing_text(group->group, group->items.size())));

    group_grid->setContentsMargins(CARD_CELL_SPACE, CARD_CELL_SPACE, CARD_CELL_SPACE,
                                   CARD_CELL_SPACE);
    group_grid->setSpacing(2 * CARD_CELL_SPACE);
    for (std::size_t i = 0; i < group->items.size(); ++i)
        add_group_item(group->items[i], static_cast<int>(i / CARD_COLUMNS), static_cast<int>(i % CARD_COLUMNS));
    for (int column = 0; column < CARD_COLUMNS; ++column) group_grid->setColumnStretch(column, 1);
    // The pane never gets narrower than the cards can shrink to, so the grid
    // always fits the sheet's width (there is no horizontal scrolling).
    group_canvas->setMinimumWidth(group_inner->minimumSizeHint().width() +
                                  group_scroll->sizeHint().width() + 2 * group_canvas->frameWidth());

    update_group_counter();
    // A group opens with its first row of cards (the AI pick's) in sight; a
    // new selection within it keeps the selected card in sight.
    if (preserve_selection)
        keep_selected_card_in_view();
    else
        group_scroll->setValue(0);
    request_display_images();
    if (compare) update_compare();
    update_decision_buttons();
}

namespace {

// A decision button that would do nothing is disabled, its tooltip saying
// why; enabled again, it gets its own tooltip back.
void set_blocked(QAbstractButton* button, const QString& why) {
    if (!button) return;
    static const char* const own = "own_tool_tip";
    static const char* const shown_why = "blocked_why";
    // A tooltip other than the reason last shown is the button's own (the
    // key table names its keys there, also while it is disabled).
    if (button->toolTip() != button->property(shown_why).toString())
        button->setProperty(own, button->toolTip());
    button->setEnabled(why.isEmpty());
    button->setProperty(shown_why, why);
    button->setToolTip(why.isEmpty() ? button->property(own).toString() : why);
}

}  // namespace

QString TamselApp::decision_blocked_reason() const {
    if (group_on_show()) return {};
    if (current_photo && current_photo->group_id.empty())
        return QStringLiteral("The photo on show is in no group: there is no pick to make for it.");
    if (current_group)
        return QStringLiteral("Group %1 is not the row selected in the table: select its row to decide on it.")
            .arg(qs(current_group->group));
    return QStringLiteral("Open a group first.");
}

void TamselApp::update_decision_buttons() {
    const QString why = decision_blocked_reason();
    set_blocked(accept_button, why);
    // Use Selected names the photo on show as the group's pick: it must be
    // one of the group's frames.
    QString why_selected = why;
    if (why.isEmpty() && (!current_photo || current_photo->group_id != current_group->group))
        why_selected = QStringLiteral("The photo on show is not in group %1.").arg(qs(current_group->group));
    set_blocked(use_selected_button, why_selected);
    if (group_inner)
        for (QPushButton* use_this : group_inner->findChildren<QPushButton*>(QStringLiteral("use_this")))
            set_blocked(use_this, why);
}

void TamselApp::keep_selected_card_in_view() {
    if (!current_group || !current_photo) return;
    const auto& items = current_group->items;
    const auto at = std::find_if(items.begin(), items.end(),
                                 [this](const PhotoRef& p) { return same_photo(p, current_photo); });
    if (at == items.end()) return;
    // The rebuilt cards sit where the old ones did: the grid's cells are
    // known once it is laid out in the sheet's present size.
    group_grid->activate();
    const QRect cell = group_grid->cellRect(static_cast<int>(at - items.begin()) / CARD_COLUMNS, 0);
    if (!cell.isValid()) return;
    const int top = std::max(0, cell.top() - CARD_CELL_SPACE);
    const int bottom = cell.bottom() + CARD_CELL_SPACE;
    const int visible = group_canvas->viewport()->height();
    int value = group_scroll->value();
    if (bottom > value + visible) value = bottom - visible;
    if (top < value) value = top;  // a sheet shorter than a card shows its top
    group_scroll->setValue(value);
}

void TamselApp::show_photo(const PhotoRef& r_in, bool update_group) {
    const PhotoRef r = r_in;
    if (!r) return;
    scan_review.show_photo(r);
    group_header_label->setText(qs(photo_line(*r)));
    show_preview_caption();

    GroupRef opens;
    if (update_group && !r->group_id.empty()) {
        const auto found = std::find_if(group_summaries.begin(), group_summaries.end(),
                                        [&r](const GroupRef& g) { return g && g->group == r->group_id; });
        if (found != group_summaries.end()) opens = *found;
    }
    // A group shown around this photo (opened here, or by the caller, which
    // passes update_group = false) asks for the images itself, once, with the
    // right neighbours; a photo of no group asks here.
    if (update_group && !opens) request_display_images();
    show_preview_image();

    set_why_text(qs(why_box_text(human_why(*r).toStdString())));
    feedback_status->setText(QStringLiteral("Selected ") + qs(r->file_name));

    if (opens) {
        show_group(opens, false);
    } else if (compare && update_group) {
        update_compare();  // a photo of no group closes it
    }
}

void TamselApp::select_grid_photo(const PhotoRef& r_in) {
    const PhotoRef r = r_in;
    scan_review.show_photo(r);
    show_photo(r, false);
    rebuild_grid_highlight();
}

void TamselApp::rebuild_grid_highlight() {
    if (current_group) show_group(GroupRef(current_group), true);
}

void TamselApp::add_group_item(const PhotoRef& item, int row, int col) {
    if (!item) return;
    const bool is_ai_pick = same_photo(item, ai_pick_for_group);
    const bool is_selected = same_photo(item, current_photo);
    const bool is_yours = current_group && same_photo(item, scan_review.your_pick_in(*current_group));

    auto* card = new QFrame(group_inner);
    style::apply(card, style::card_style(is_selected, is_yours, is_ai_pick));
    // The thumbnail beside the caption column (caption over "Use This").
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(CARD_PADDING, CARD_PADDING, CARD_PADDING, CARD_PADDING);
    layout->setSpacing(CARD_GAP);

    // A placeholder until the image arrives, "[No preview]" if it cannot.
    layout->addWidget(make_card_image(card, item), 0, Qt::AlignVCenter);
    auto* text_column = new QVBoxLayout;
    text_column->setSpacing(0);
    layout->addLayout(text_column, 1);

    const auto [rank, total] = rank_in_current_group(*item);
    auto* caption = new ClickLabel(card);
    caption->setObjectName(QStringLiteral("caption"));
    // The badges stay whole; a long file name after them is shortened in its middle.
    caption->set_kept_prefix(qs(card_badges(is_ai_pick, is_selected, is_yours)));
    caption->setText(qs(card_caption(*item, is_ai_pick, is_selected, rank, total, is_yours)) +
                     verdict_caption_line(photo_badge(item)));
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setContentsMargins(0, CAPTION_SPACE, 0, CAPTION_SPACE);
    // Cards share the sheet's width evenly, whatever their captions' lengths.
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    caption->setMinimumWidth(caption->fontMetrics().averageCharWidth() * 12);
    caption->setCursor(Qt::PointingHandCursor);
    caption->on_click([this, item] { select_grid_photo(item); });
    const int position = row * CARD_COLUMNS + col;
    caption->setToolTip(position < 9 ? QStringLiteral("Select this photo (Alt+%1)").arg(position + 1)
                                     : QStringLiteral("Select this photo"));
    text_column->addWidget(caption, 1);

    auto* use_this = new QPushButton(QStringLiteral("Use This"), card);
    use_this->setObjectName(QStringLiteral("use_this"));
    use_this->setToolTip(QStringLiteral("Use this photo as the pick of the group"));
    use_this->setFocusPolicy(Qt::TabFocus);  // a click leaves the keyboard focus where it was
    QObject::connect(use_this, &QPushButton::clicked, gui_context(),
                     [this, item] { use_this_instead(item); });
    text_column->addWidget(use_this, 0, Qt::AlignLeft);

    group_grid->addWidget(card, row, col);
    // Shown now rather than on the next turn of the event loop, so the grid
    // can place it at once (keep_selected_card_in_view needs its place).
    card->show();
}

std::pair<int, int> TamselApp::rank_in_current_group(const analysis::PhotoResult& photo) const {
    if (!current_group) return {1, 1};
    const auto& items = current_group->items;
    const int total = static_cast<int>(items.size());
    // The members are already highest score first, ties in scan order.
    for (int i = 0; i < total; ++i) {
        if (items[static_cast<std::size_t>(i)] &&
            items[static_cast<std::size_t>(i)]->file_path == photo.file_path)
            return {i + 1, total};
    }
    return {1, total};
}

QString TamselApp::human_why(const analysis::PhotoResult& photo) const {
    // A photo in no group has no rank among others to explain.
    if (photo.group_id.empty()) return qs(no_group_explanation(photo));
    const auto [rank, total] = rank_in_current_group(photo);
    return qs(rank_explanation(photo, rank, total));
}

QString TamselApp::card_summary(const analysis::PhotoResult& photo) const {
    const auto [rank, total] = rank_in_current_group(photo);
    return qs(rank_caption(photo, rank, total));
}

void TamselApp::update_group_counter() {
    group_counter_label->setText(
        qs(group_counter_text(current_group_index, group_summaries.size(), reviewed_groups.size())));
}

void TamselApp::mark_current_group_reviewed() {
    if (current_group) scan_review.mark_reviewed(current_group->group);
    update_group_counter();
}

}  // namespace cull::app
