// The reviewer's verdict keys: which photos a key acts on in each view, the
// set-and-move-on variants, undo and redo, the next unflagged photo, and
// what the window repaints when a verdict changes.
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "app/commands/verdict_command.h"
#include "app/table/results_model.h"
#include "app/window/review_names.h"
#include "app/window/tamsel_app.h"

namespace cull::app {

namespace {

// Keeps the given order, which matters: with each_key the handler receives a position in this
// list, and its arithmetic depends on it.
QList<QKeySequence> keys_of(std::initializer_list<int> keys) {
    QList<QKeySequence> list;
    for (int key : keys) list << QKeySequence(key);
    return list;
}

// Each key plain, then each with Shift (set it and move on).
QList<QKeySequence> plain_and_shifted(std::initializer_list<Qt::Key> keys) {
    // With n keys, key i sits at position i and its Shift form at i + n. A single key gives 0
    // plain and 1 shifted, hence the key == 1 tests in the pick, reject and unflag rows.
    QList<QKeySequence> list;
    for (Qt::Key key : keys) list << QKeySequence(key);
    for (Qt::Key key : keys) list << QKeySequence(Qt::SHIFT | key);
    return list;
}

// In the order of the keys 6, 7, 8 and 9, because the label row indexes it with key % 4. Purple
// has no entry and is handled before the lookup.
constexpr std::array<history::ColorLabel, 4> DIGIT_LABELS = {
    history::ColorLabel::red, history::ColorLabel::yellow, history::ColorLabel::green, history::ColorLabel::blue};

}  // namespace

std::vector<Shortcut> TamselApp::verdict_shortcuts() {
    QList<QKeySequence> cards;
    for (int key = Qt::Key_1; key <= Qt::Key_9; ++key) cards << QKeySequence(Qt::ALT | key);
    QList<QKeySequence> stars = plain_and_shifted(
        {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5});
    // Shift+9 is Purple, the fifth colour, rather than Blue-and-move-on.
    QList<QKeySequence> labels = keys_of({Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9});
    labels << QKeySequence(Qt::SHIFT | Qt::Key_6) << QKeySequence(Qt::SHIFT | Qt::Key_7)
           << QKeySequence(Qt::SHIFT | Qt::Key_8) << QKeySequence(Qt::SHIFT | Qt::Key_9);
    const Views panel_or_full = PANEL | View::FullWindow;
    return {
        {.id = "card", .label = QStringLiteral("Select that card of the group"), .keys = cards,
         .handler = [this](int position) { select_card(position); }, .each_key = true,
         .views = panel_or_full | View::Compare, .needs_group = true, .typing_key = true},
        {.id = "pick",
         .label = QStringLiteral("Pick the photo on show (on a frame of the group on show, also Use Selected); "
                                 "with Shift, then the next photo"),
         .keys = plain_and_shifted({Qt::Key_P}),
         .handler = [this](int key) { pick_key(key == 1); }, .each_key = true, .button = use_selected_button,
         .views = EVERY_VIEW, .typing_key = true},
        {.id = "reject", .label = QStringLiteral("Reject the photo on show; with Shift, then the next photo"),
         .keys = plain_and_shifted({Qt::Key_X}),
         .handler = [this](int key) { give_verdict(verdict_edit::flag(history::Flag::reject), key == 1); },
         .each_key = true, .views = EVERY_VIEW, .typing_key = true},
        {.id = "unflag", .label = QStringLiteral("Clear the pick or reject flag; with Shift, then the next photo"),
         .keys = plain_and_shifted({Qt::Key_U}),
         .handler = [this](int key) { give_verdict(verdict_edit::flag(history::Flag::none), key == 1); },
         .each_key = true, .views = EVERY_VIEW, .typing_key = true},
        {.id = "stars", .label = QStringLiteral("Stars: 1 to 5, 0 none; with Shift, then the next photo"),
         .keys = stars,
         .handler = [this](int key) { give_verdict(verdict_edit::stars(key % 6), key >= 6); },
         .each_key = true, .views = EVERY_VIEW, .typing_key = true},
        {.id = "label",
         .label = QStringLiteral("Colour: 6 Red, 7 Yellow, 8 Green, 9 Blue (again: off; on several photos, "
                                 "off only when all have it); Shift+9 Purple; Shift+6 to 8 then the next photo"),
         .keys = labels,
         .handler =
             [this](int key) {
                 if (key == 7) {
                     give_label(history::ColorLabel::purple, false);
                     return;
                 }
                 give_label(DIGIT_LABELS[static_cast<std::size_t>(key % 4)], key >= 4);
             },
         .each_key = true, .views = EVERY_VIEW, .typing_key = true},
        {.id = "undo_verdict", .label = QStringLiteral("Undo the last verdict"),
         .keys = {QKeySequence(Qt::CTRL | Qt::Key_Z)}, .handler = [this](int) { undo_verdict(false); },
         .views = EVERY_VIEW, .typing_key = true},
        {.id = "redo_verdict", .label = QStringLiteral("Redo the verdict undone"),
         .keys = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, .handler = [this](int) { undo_verdict(true); },
         .views = EVERY_VIEW, .typing_key = true},
        {.id = "next_unflagged", .label = QStringLiteral("Go to the next photo not yet picked or rejected"),
         .keys = {QKeySequence(Qt::SHIFT | Qt::Key_N)}, .handler = [this](int) { go_to_next_unflagged(); },
         .views = panel_or_full, .typing_key = true},
        {.id = "compare_side", .label = QStringLiteral("In compare: the verdict keys act on the other side"),
         .keys = {QKeySequence(Qt::Key_Tab)}, .handler = [this](int) { switch_compare_side(); },
         .views = static_cast<Views>(View::Compare)},
    };
}

// The one place that decides what a verdict key acts on. An empty result means the key does
// nothing. No entry is null, so callers may dereference what they get.
std::vector<PhotoRef> TamselApp::verdict_targets() const {
    auto one = [](const PhotoRef& photo) { return photo ? std::vector<PhotoRef>{photo} : std::vector<PhotoRef>{}; };
    switch (current_view()) {
    case View::Compare:
        if (!compare) return {};
        // Side 1 is the right-hand frame; the other side is the photo on show.
        return one(compare_side == 1 ? compare_right : current_photo);
    case View::Loupe:
    case View::FullWindow:
        // The photo on show alone, even when several table rows are selected beneath the view.
        return one(current_photo);
    case View::Photos: {
        // Every selected row, in table order; the photo on show is the first.
        QModelIndexList rows = tree->selectionModel()->selectedRows(0);
        // Qt does not promise selectedRows in table order, so the rows are sorted here.
        std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        std::vector<PhotoRef> photos;
        for (const QModelIndex& index : rows)
            if (const PhotoRef photo = results_model->photo_at(results_filter->mapToSource(index).row()))
                photos.push_back(photo);
        return photos;
    }
    case View::Groups: {
        // The card on show, while its group is the one the table shows.
        const GroupRef group = group_on_show();
        // The preview can hold a photo that is not in the group the table shows; without this test
        // a key would flag that photo.
        if (!group || !current_photo || current_photo->group_id != group->group) return {};
        return one(current_photo);
    }
    }
    return {};
}

void TamselApp::give_verdict(const VerdictEdit& edit, bool advance) {
    give_verdict_to(verdict_targets(), edit, advance);
}

void TamselApp::give_verdict_to(const std::vector<PhotoRef>& targets, const VerdictEdit& edit, bool advance) {
    if (targets.empty()) return;  // nothing on show: the key does nothing
    const PhotoRef shown_before = current_photo;
    const bool moved = run_verdict_step([&](VerdictCommand& command) { return command.apply(targets, edit); });
    // The photo that took the place of one the filter let go is the next.
    if (advance && !moved && targets.size() == 1 && current_photo == shown_before) advance_after_verdict();
}

void TamselApp::give_label(history::ColorLabel label, bool advance) {
    const std::vector<PhotoRef> targets = verdict_targets();
    // The colour comes off only where every target has it already.
    const bool all = std::all_of(targets.begin(), targets.end(), [&](const PhotoRef& photo) {
        return scan_review.verdict_or_empty(photo->file_path).label == label;
    });
    give_verdict_to(targets, verdict_edit::label(label, all), advance);
}

void TamselApp::pick_key(bool advance) {
    const std::vector<PhotoRef> targets = verdict_targets();
    if (targets.empty()) return;
    const PhotoRef shown_before = current_photo;
    const GroupRef group_before = current_group;
    // On a frame of the group on show, P also makes it the group's pick.
    const GroupRef group = group_on_show();
    if (group && targets.size() == 1 && targets.front()->group_id == group->group) {
        use_this_instead(targets.front());
        update_compare();
    }
    const bool moved = run_verdict_step(
        [&](VerdictCommand& command) { return command.apply(targets, verdict_edit::flag(history::Flag::pick)); });
    // A decision that opened the next group has moved on already.
    if (advance && !moved && targets.size() == 1 && current_group == group_before && current_photo == shown_before)
        advance_after_verdict();
}

void TamselApp::accept_key() {
    // Return accepts the AI pick and flags it a pick.
    const PhotoRef ai_pick = ai_pick_for_group;
    accept_ai_pick();
    update_compare();
    if (!ai_pick) return;
    run_verdict_step([&](VerdictCommand& command) {
        return command.apply({ai_pick}, verdict_edit::flag(history::Flag::pick));
    });
}

void TamselApp::undo_verdict(bool redo) {
    VerdictCommand::Outcome outcome;
    run_verdict_step([&](VerdictCommand& command) {
        outcome = redo ? command.redo() : command.undo();
        return outcome;
    });
    if (outcome.changed == 0 && outcome.error.isEmpty()) {
        status->setText(redo ? QStringLiteral("Nothing to redo.") : QStringLiteral("Nothing to undo."));
        return;
    }
    if (outcome.error.isEmpty())
        status->setText((redo ? QStringLiteral("Redone: ") : QStringLiteral("Undone: ")) +
                        QStringLiteral("%1 verdict%2").arg(outcome.changed).arg(outcome.changed == 1 ? "" : "s"));
}

bool TamselApp::run_verdict_step(const std::function<VerdictCommand::Outcome(VerdictCommand&)>& step) {
    const int spot = photo_table_spot();
    VerdictCommand command(scan_review, verdict_undo);
    show_verdict_outcome(step(command));
    const bool moved = follow_filtered_table(spot);
    // Whatever moved on (the filter, a decision that opened the next group),
    // the 100 % view shows what the next key acts on.
    loupe_follows_photo();
    return moved;
}

int TamselApp::photo_table_spot() const {
    if (results_model->layout() != ResultsModel::Layout::Photos) return -1;
    QItemSelectionModel* selection = tree->selectionModel();
    if (!selection->hasSelection()) return -1;
    // The row of the photo on show, else the first selected row.
    if (current_photo)
        if (const int row = results_model->row_of_photo(current_photo->file_path); row >= 0) {
            const QModelIndex index = results_filter->mapFromSource(results_model->index(row, 0));
            if (index.isValid() && selection->isRowSelected(index.row(), QModelIndex())) return index.row();
        }
    int first = -1;
    for (const QItemSelectionRange& range : selection->selection())
        if (first < 0 || range.top() < first) first = range.top();
    return first;
}

bool TamselApp::follow_filtered_table(int spot) {
    // The filter let go of every selected row (the one on show with them):
    // the row now in its place is the next photo, or the last row when it
    // was the last; with none left, nothing is on show.
    if (spot < 0 || tree->selectionModel()->hasSelection()) return false;
    const int rows = results_filter->rowCount();
    if (rows == 0) {
        tree->selectionModel()->clear();
        show_no_photo();
        return true;
    }
    show_table_row(std::min(spot, rows - 1));
    return true;
}

void TamselApp::show_table_row(int row) {
    select_table_row(row);
    // A click on the row of a grouped photo opens its group on the AI pick;
    // going through the photos shows each one itself, as a card of it.
    const PhotoRef photo = results_model->photo_at(results_filter->mapToSource(results_filter->index(row, 0)).row());
    if (photo && current_group && photo->group_id == current_group->group &&
        (!current_photo || current_photo->file_path != photo->file_path))
        select_grid_photo(photo);
}

void TamselApp::show_no_photo() {
    if (loupe) loupe->close_loupe();
    close_compare();
    scan_review.show_photo(nullptr);
    clear_group_review();
    preview_canvas->clear();
    preview_canvas->set_note(QString());
    preview_img = QPixmap();
    show_preview_facts({DisplayState::absent, QPixmap(), QPixmap(), nullptr});
    show_preview_caption();
    group_header_label->setText(QStringLiteral("No photo left in the table under this filter."));
    set_why_text(QStringLiteral("Why Selected will appear here."));
    feedback_status->clear();
    update_full_view();
    update_decision_buttons();
}

void TamselApp::loupe_follows_photo() {
    if (!loupe) return;
    if (!current_photo) {
        loupe->close_loupe();
        return;
    }
    loupe->show_path(current_photo->file_path, loupe_loader);
}

// Silent on success, so callers can pass every outcome through it.
void TamselApp::show_verdict_outcome(const VerdictCommand::Outcome& outcome) {
    if (outcome.error.isEmpty()) return;
    const QString text = QStringLiteral("The verdict could not be saved: ") + outcome.error +
                         QStringLiteral(" It is kept on screen, marked unsaved.");
    status->setText(text);
    // Said once in a box; every later failure only on the status line.
    if (!verdict_error_shown) {
        // Set before the box opens, so that a failure reported while it is up does not open
        // another.
        verdict_error_shown = true;
        dialogs.error(QStringLiteral("Verdict not saved"), text);
    }
}

void TamselApp::advance_after_verdict() {
    switch (current_view()) {
    case View::Compare: compare_advance(); break;
    case View::Loupe:
        // The next photo at 100 %, as the full window goes through them.
        step_in_table_order(1);
        loupe_follows_photo();
        break;
    default: step_in_table_order(1); break;
    }
}

void TamselApp::step_in_table_order(int step) {
    if (results_model->layout() == ResultsModel::Layout::Photos) {
        const int row = current_table_row() + step;
        if (row < 0 || row >= results_filter->rowCount()) {
            status->setText(step > 0 ? QStringLiteral("Last photo") : QStringLiteral("First photo"));
            return;
        }
        show_table_row(row);
        return;
    }
    // Groups: through the frames of the group on show, then on to the next.
    const GroupRef group = group_on_show();
    if (group && current_photo) {
        const auto& items = group->items;
        const auto at = std::find_if(items.begin(), items.end(),
                                     [&](const PhotoRef& p) { return p && p->file_path == current_photo->file_path; });
        const long next = (at - items.begin()) + step;
        if (at != items.end() && next >= 0 && next < static_cast<long>(items.size())) {
            select_grid_photo(items[static_cast<std::size_t>(next)]);
            return;
        }
    }
    const GroupRef before = current_group;
    go_to_group(step);
    if (step < 0 && current_group && current_group != before && !current_group->items.empty())
        select_grid_photo(current_group->items.back());
}

void TamselApp::go_to_next_unflagged() {
    if (results_filter->rowCount() == 0) return;  // nothing on show: the key does nothing
    auto unflagged = [this](const PhotoRef& p) {
        return p && scan_review.verdict_or_empty(p->file_path).flag == history::Flag::none;
    };
    if (results_model->layout() == ResultsModel::Layout::Photos) {
        const int rows = results_filter->rowCount();
        const int start = current_table_row();
        for (int i = 1; i <= rows; ++i) {
            const int row = (start + i + rows) % rows;
            if (unflagged(results_model->photo_at(results_filter->mapToSource(results_filter->index(row, 0)).row()))) {
                show_table_row(row);
                return;
            }
        }
    } else {
        // The frames after the one on show in its group, then the groups below.
        const int rows = results_filter->rowCount();
        const int start = std::max(current_table_row(), 0);
        const GroupRef group = group_on_show();
        for (int i = 0; i <= rows && rows > 0; ++i) {
            const int row = (start + i) % rows;
            const GroupRef g = results_model->group_at(results_filter->mapToSource(results_filter->index(row, 0)).row());
            if (!g) continue;
            auto from = g->items.begin();
            if (i == 0 && group == g && current_photo) {
                from = std::find_if(g->items.begin(), g->items.end(), [&](const PhotoRef& p) {
                    return p && p->file_path == current_photo->file_path;
                });
                if (from != g->items.end()) ++from;
            }
            const auto found = std::find_if(from, g->items.end(), unflagged);
            if (found == g->items.end()) continue;
            if (row != current_table_row()) select_table_row(row);
            select_grid_photo(*found);
            return;
        }
    }
    status->setText(QStringLiteral("Every photo is picked or rejected."));
}

void TamselApp::switch_compare_side() {
    // Switches between 0 and 1, the two values verdict_targets tells apart.
    compare_side = 1 - compare_side;
    update_compare();
}

void TamselApp::on_verdicts_changed(const std::vector<std::string>& file_paths) {
    // Once per key press, however many photos it changed.
    results_model->verdicts_changed(file_paths);
    const std::unordered_set<std::string_view> changed(file_paths.begin(), file_paths.end());
    auto is_changed = [&](const PhotoRef& p) { return p && changed.count(p->file_path) > 0; };
    if (current_group && std::any_of(current_group->items.begin(), current_group->items.end(), is_changed))
        refresh_your_pick_badges();
    if (is_changed(current_photo)) show_preview_caption();
    update_verdict_counter();
    update_full_view();
    if (compare) update_compare();
}

void TamselApp::keep_group_on_show() {
    // In the group view the row of the group on show stays while it is on
    // show, whatever a verdict on its frames does to the filter.
    std::string kept;
    if (results_model->layout() == ResultsModel::Layout::Groups && current_group) {
        if (current_group->group == results_filter->kept_group()) return;
        if (table_row_of_group(current_group->group) >= 0) kept = current_group->group;
    }
    results_filter->keep_group(kept);
}

// Recounts from all held verdicts instead of adjusting the old numbers, so it is right after an
// undo or a change to many photos too.
void TamselApp::update_verdict_counter() {
    int picked = 0;
    int rejected = 0;
    for (const auto& [path, held] : scan_review.verdicts()) {
        picked += held.verdict.flag == history::Flag::pick;
        rejected += held.verdict.flag == history::Flag::reject;
    }
    // Photos without a held verdict count as unflagged: ten photos with three picked and two
    // rejected leave five. The label clamps this at 0 in case more flags are held than photos
    // counted.
    const int unflagged = static_cast<int>(scan_review.photo_count()) - picked - rejected;
    verdict_counter_label->setText(QStringLiteral("Picked %1 \u00B7 Rejected %2 \u00B7 Unflagged %3")
                                       .arg(picked)
                                       .arg(rejected)
                                       .arg(std::max(unflagged, 0)));
}

QString TamselApp::verdict_badge(const PhotoRef& photo) const {
    return photo ? photo_verdict_text(scan_review.verdict_of(photo->file_path)) : QString();
}

// Empty parts are left out before joining, so a photo with just one of the two badges gets no
// stray spaces.
QString TamselApp::photo_badge(const PhotoRef& photo) const {
    if (!photo) return {};
    QStringList parts;
    if (const QString pair = pair_badge(scan_review.companion_of(photo->file_path)); !pair.isEmpty()) parts << pair;
    if (const QString verdict = verdict_badge(photo); !verdict.isEmpty()) parts << verdict;
    return parts.join(QStringLiteral("  "));
}

void TamselApp::show_preview_caption() {
    if (!current_photo) {
        preview_name_label->clear();
        return;
    }
    const QString badge = photo_badge(current_photo);
    // The caption spells out J by hand, so it has to change along with the key of the clipping row
    // in shortcut_table.
    preview_name_label->setText(QString::fromStdString(current_photo->file_name) +
                                (badge.isEmpty() ? QString() : QStringLiteral("   ") + badge) +
                                (clipping_overlay ? QStringLiteral("   Clipping (J)") : QString()));
}

}  // namespace cull::app
