// The window's keys and the review navigation behind them. Every move to
// another group sets the table's current row; the table's selection handler
// (on_main_select) then opens what the row holds, as a click on it would.
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

#include "app/views/modal_views.h"
#include "app/table/results_model.h"
#include "app/window/review_names.h"
#include "app/window/tamsel_app.h"

namespace cull::app {

namespace {

// Gives the braced key lists in the table below their exact type, one QList of key sequences for
// each row.
QList<QKeySequence> sequences(std::initializer_list<QKeySequence> list) { return QList<QKeySequence>(list); }

}  // namespace

// Builds the rows that build_shortcuts hands to the KeyRouter. The handlers capture `this` and
// look at the window's state only when a key is pressed, but accept_button, compare_button and the
// other buttons are read while the table is being built, so they have to be created first.
std::vector<Shortcut> TamselApp::shortcut_table() {
    const Views over_photo = View::Loupe | View::FullWindow | View::Compare;
    // The panel and the full-window view act on the same review; the 100 %
    // view shows one frame, so it takes no key that changes the frame.
    const Views panel_or_full = PANEL | View::FullWindow;
    // One key may stand in several rows as long as their views do not overlap. Right, for example,
    // steps through the group's photos in PANEL, follows the table's order in the full window,
    // changes or moves frames in Compare and pans in Loupe; Z likewise belongs to Compare in one
    // row and to the panel, full window and Loupe in another. When widening a row's views, look
    // for other rows with the same key. Handlers that ignore their int need no key; the each_key
    // rows use it to tell the four arrows apart.
    std::vector<Shortcut> table{
        {.id = "next_group", .label = QStringLiteral("Open the next group in the table"),
         .keys = sequences({QKeySequence(Qt::Key_PageDown)}), .handler = [this](int) { go_to_group(1); },
         .repeats = true, .views = panel_or_full},
        {.id = "previous_group", .label = QStringLiteral("Open the previous group in the table"),
         .keys = sequences({QKeySequence(Qt::Key_PageUp)}), .handler = [this](int) { go_to_group(-1); },
         .repeats = true, .views = panel_or_full},
        {.id = "next_photo", .label = QStringLiteral("Select the next photo of the group"),
         .keys = sequences({QKeySequence(Qt::Key_Right)}), .handler = [this](int) { go_to_photo(1); },
         .repeats = true, .views = PANEL, .needs_group = true},
        {.id = "previous_photo", .label = QStringLiteral("Select the previous photo of the group"),
         .keys = sequences({QKeySequence(Qt::Key_Left)}), .handler = [this](int) { go_to_photo(-1); },
         .repeats = true, .views = PANEL, .needs_group = true},
        {.id = "cull_next", .label = QStringLiteral("Full window: the next photo in the table's order"),
         .keys = sequences({QKeySequence(Qt::Key_Right)}), .handler = [this](int) { step_in_table_order(1); },
         .repeats = true, .views = static_cast<Views>(View::FullWindow)},
        {.id = "cull_previous", .label = QStringLiteral("Full window: the previous photo in the table's order"),
         .keys = sequences({QKeySequence(Qt::Key_Left)}), .handler = [this](int) { step_in_table_order(-1); },
         .repeats = true, .views = static_cast<Views>(View::FullWindow)},
        {.id = "accept", .label = QStringLiteral("Accept AI Pick of the group on show, flagged a pick"),
         .keys = sequences({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}),
         .handler = [this](int) { accept_key(); }, .button = accept_button,
         .views = panel_or_full | View::Loupe | View::Compare, .needs_group = true, .typing_key = true},
        {.id = "compare", .label = QStringLiteral("Compare: the photo on show beside the AI pick (C again closes it)"),
         .keys = sequences({QKeySequence(Qt::Key_C)}), .handler = [this](int) { toggle_compare(); },
         .button = compare_button, .views = PANEL | View::Compare, .needs_group = true, .typing_key = true},
        {.id = "compare_arrows",
         .label = QStringLiteral("In compare: Right / Left change the right-hand frame; at 100 % the arrows move both"),
         .keys = sequences({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Up),
                       QKeySequence(Qt::Key_Down)}),
         .handler = [this](int arrow) { compare_arrow(arrow); }, .each_key = true, .repeats = true,
         .views = static_cast<Views>(View::Compare)},
        {.id = "compare_zoom", .label = QStringLiteral("In compare: both frames at 100 % around the same point (Z again fits them)"),
         .keys = sequences({QKeySequence(Qt::Key_Z)}), .handler = [this](int) { toggle_compare_zoom(); },
         .views = static_cast<Views>(View::Compare)},
        {.id = "clipping", .label = QStringLiteral("Clipping shown or hidden wherever a photo is on show: blown highlights red, blocked shadows blue"),
         .keys = sequences({QKeySequence(Qt::Key_J)}), .handler = [this](int) { toggle_clipping_overlay(); },
         .views = PANEL | View::Loupe | View::FullWindow | View::Compare, .typing_key = true},
        {.id = "next_unreviewed", .label = QStringLiteral("Open the next group not yet reviewed"),
         .keys = sequences({QKeySequence(Qt::Key_N)}), .handler = [this](int) { go_to_next_unreviewed(); },
         .views = panel_or_full, .typing_key = true},
        {.id = "loupe", .label = QStringLiteral("The photo at 100 % for a focus check (Z again closes it)"),
         .keys = sequences({QKeySequence(Qt::Key_Z)}), .handler = [this](int) { toggle_loupe(); },
         .views = panel_or_full | View::Loupe, .typing_key = true},
        {.id = "loupe_pan", .label = QStringLiteral("At 100 %: move around the photo"),
         .keys = sequences({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Up),
                       QKeySequence(Qt::Key_Down)}),
         .handler = [this](int arrow) { pan_loupe(arrow); }, .each_key = true, .repeats = true,
         .views = static_cast<Views>(View::Loupe)},
        {.id = "full_window", .label = QStringLiteral("The photo fitted to the whole window (F again closes it)"),
         .keys = sequences({QKeySequence(Qt::Key_F)}), .handler = [this](int) { toggle_full_view(); },
         .views = panel_or_full, .typing_key = true},
        {.id = "close_view", .label = QStringLiteral("Close the 100 %, full-window or compare view"),
         .keys = sequences({QKeySequence(Qt::Key_Escape)}), .handler = [this](int) { modal_views->close_top(); },
         .views = over_photo},
        {.id = "choose_folder", .label = QStringLiteral("Choose Folder"),
         .keys = sequences({QKeySequence(Qt::CTRL | Qt::Key_O)}), .handler = [this](int) { choose_folder(); },
         .button = choose_button},
        {.id = "scan", .label = QStringLiteral("Scan Folder (also Return in the folder field)"),
         .keys = sequences({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}),
         .handler = [this](int) { scan_folder(); }, .button = scan_button},
        // Like its button, which is disabled while no scan runs.
        {.id = "cancel_scan", .label = QStringLiteral("Cancel Scan"),
         .keys = sequences({QKeySequence(Qt::Key_Escape)}),
         .handler = [this](int) { if (cancel_button->isEnabled()) cancel_scan(); },
         .button = cancel_button},
        {.id = "copy", .label = QStringLiteral("Copy Recommended Files"),
         .keys = sequences({QKeySequence(Qt::CTRL | Qt::Key_E)}), .handler = [this](int) { copy_files(); },
         .button = copy_button},
        {.id = "key_list", .label = QStringLiteral("Show this list of keys"),
         .keys = sequences({QKeySequence(Qt::Key_Question), QKeySequence(Qt::Key_F1)}),
         .handler = [this](int) { show_key_list(); }, .views = EVERY_VIEW},
    };
    // The verdict keys after the decision keys: Return keeps its row above.
    for (Shortcut& row : verdict_shortcuts()) table.push_back(std::move(row));
    return table;
}

// Wires the keys in a fixed order: the modal views first, because the router's context asks
// current_view, which reads them; then the router; then the callback that uses the router. The
// tree, the folder field, the root and the table's buttons must already exist.
void TamselApp::build_shortcuts() {
    modal_views = new ModalViews(tree);
    // The parent owns the object from here on and deletes it along with itself, so nothing else
    // may delete it.
    modal_views->setParent(gui_context());
    // Both entries are functions rather than values, so whoever asks gets the view and group of
    // that moment, not those at start-up.
    KeyContext context{.view = [this] { return current_view(); },
                       .group_on_show = [this] { return group_on_show() != nullptr; }};
    keys = new KeyRouter(root, shortcut_table(), std::move(context), gui_context());
    // Set only once `keys` points to the router, since the callback dereferences it whenever a
    // modal view changes.
    modal_views->on_change([this] { keys->view_changed(); });
    // Return in the folder field scans it (the field keeps Return: see the table).
    QObject::connect(folder, &QLineEdit::returnPressed, gui_context(), [this] { scan_folder(); });
}

// A modal view on top wins over the table's layout, which decides only when none is open. The null
// test lets this be called before build_shortcuts has made the modal views.
View TamselApp::current_view() const {
    if (const auto top = modal_views ? modal_views->top() : std::nullopt) return *top;
    return results_model->layout() == ResultsModel::Layout::Photos ? View::Photos : View::Groups;
}

GroupRef TamselApp::group_on_show() const {
    // The panel's group counts only while the table's current row is one of
    // its rows: a group the filter hides, or one left from an earlier view
    // or scan, is not on show. In the photo view the photo on show must be
    // of that group too (not a photo of no group shown over it).
    if (!current_group) return nullptr;
    // The current row and the selection are separate in Qt: a row can stay current after its
    // selection is cleared. Both are asked for, so a table with nothing selected has no group on
    // show.
    const int row = current_table_row();
    if (row < 0 || !tree->selectionModel()->isRowSelected(row, QModelIndex())) return nullptr;
    // The table's row numbers are those of the filter, the model's are not: with the first two
    // model rows hidden and the order kept, table row 0 is model row 2. Passing `row` straight to
    // the model would read another group's id.
    const int source = results_filter->mapToSource(results_filter->index(row, 0)).row();
    if (results_model->group_id_at(source) != current_group->group) return nullptr;
    // A matching id is not enough, as a new scan may use the same one again: current_group itself
    // must still be among the summaries.
    if (std::find(group_summaries.begin(), group_summaries.end(), current_group) == group_summaries.end())
        return nullptr;
    if (results_model->layout() == ResultsModel::Layout::Photos &&
        (!current_photo || current_photo->group_id != current_group->group))
        return nullptr;
    return current_group;
}

// Gives one entry per visible row, so an index into the result is a table row that
// select_table_row accepts. In the photo layout a group's id comes up once for each of its visible
// photos, and a row without a group gives an empty string. The list is built anew on each call and
// goes stale when the filter or the layout changes.
std::vector<std::string> TamselApp::table_row_groups() const {
    const int rows = results_filter->rowCount();
    std::vector<std::string> groups;
    groups.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        groups.push_back(results_model->group_id_at(results_filter->mapToSource(results_filter->index(row, 0)).row()));
    return groups;
}

// Counts in the filter's rows, like select_table_row, and gives -1 when no row is current.
int TamselApp::current_table_row() const {
    const QModelIndex current = tree->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Takes a row as the filter counts them. A row outside the table, -1 included, gives an invalid
// index and leaves the selection alone.
void TamselApp::select_table_row(int row) {
    const QModelIndex index = results_filter->index(row, 0);
    if (!index.isValid()) return;
    // The Rows flag selects every column of the row. With a single cell selected in a table of
    // several columns, isRowSelected in group_on_show would be false and the group would not count
    // as on show.
    tree->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->scrollTo(index);
}

// Gives a filter row ready for select_table_row, or -1 when the group has no visible row. In the
// photo layout it is the group's first row: with ids "a", "", "b", "b", looking for "b" gives 2.
int TamselApp::table_row_of_group(const std::string& group_id) const {
    // In the group view the model's rows are group_summaries, so the row is
    // known at once when the summary is where its position says.
    if (results_model->layout() == ResultsModel::Layout::Groups) {
        const auto& rows = results_model->groups();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->group != group_id) continue;
            // For a group the filter hides, mapFromSource returns an invalid index, whose row() is
            // -1, the same answer as for an unknown group.
            return results_filter->mapFromSource(results_model->index(static_cast<int>(i), 0)).row();
        }
        return -1;
    }
    // The filter may hide or reorder photos, so the search goes through the visible rows rather
    // than the model's.
    const std::vector<std::string> groups = table_row_groups();
    for (std::size_t row = 0; row < groups.size(); ++row)
        if (groups[row] == group_id) return static_cast<int>(row);
    return -1;
}

// Hands step_group_row both the current row and the id of the panel's group, which is empty when
// there is none. Without a row to go to, the selection stays and the status line names the end
// reached.
void TamselApp::go_to_group(int step) {
    const std::vector<std::string> groups = table_row_groups();
    const std::string current = current_group ? current_group->group : std::string();
    if (const auto row = step_group_row(groups, current_table_row(), current, step)) {
        select_table_row(*row);
        return;
    }
    status->setText(step > 0 ? QStringLiteral("Last group") : QStringLiteral("First group"));
}

// Moves among current_group's items, not the table's rows. When step_photo gives no position
// nothing happens, and unlike go_to_group no status is set.
void TamselApp::go_to_photo(int step) {
    if (!current_group) return;
    if (const auto position = step_photo(current_group->items, current_photo, step))
        select_grid_photo(current_group->items[static_cast<std::size_t>(*position)]);
}

// Positions count from 0: a group of five takes 0 to 4 and ignores the rest. The negative test
// must come before the cast to size_t, which would turn -1 into a huge index.
void TamselApp::select_card(int position) {
    if (!current_group || position < 0 || position >= static_cast<int>(current_group->items.size()))
        return;
    select_grid_photo(current_group->items[static_cast<std::size_t>(position)]);
}

void TamselApp::go_to_next_unreviewed() {
    const std::vector<std::string> groups = table_row_groups();
    const std::string current = current_group ? current_group->group : std::string();
    if (const auto row = next_unreviewed_row(groups, current_table_row(), current, reviewed_groups)) {
        select_table_row(*row);
        return;
    }
    // Also true for an empty list, so a table with no rows, or only rows without a group, gets no
    // message about finished reviews.
    if (std::all_of(groups.begin(), groups.end(), [](const std::string& g) { return g.empty(); })) return;
    if (all_rows_reviewed(groups, reviewed_groups)) {
        status->setText(QStringLiteral("All groups reviewed."));
    } else {
        // Here the search found no row although all_rows_reviewed is false, so the text does not
        // claim that the review is complete.
        status->setText(QStringLiteral("No other group left to review."));
    }
}

// Makes the same search as go_to_next_unreviewed, but only with the box ticked, and stays silent
// when no row is left. The search reads reviewed_groups as it stands, so a decision must be
// recorded there before this call to be taken into account.
void TamselApp::after_decision() {
    if (!next_group_check->isChecked()) return;
    const std::string current = current_group ? current_group->group : std::string();
    if (const auto row = next_unreviewed_row(table_row_groups(), current_table_row(), current, reviewed_groups))
        select_table_row(*row);
}

// Lists the router's own table, so a row added to shortcut_table appears here without a second
// list to maintain. Needs the router made by build_shortcuts.
void TamselApp::show_key_list() {
    dialogs.long_info(QStringLiteral("Keyboard Shortcuts"), key_list_html(keys->table()));
}

}  // namespace cull::app
