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

#include "app/results_model.h"
#include "app/review_state.h"
#include "app/tamsel_app.h"

namespace cull::app {

namespace {

QList<QKeySequence> keys(std::initializer_list<QKeySequence> list) { return QList<QKeySequence>(list); }

}  // namespace

// Each entry ties an id, a label and its keys to a handler that captures this, so the table is
// usable only while the window lives. The button members are read here, at the call, so the
// buttons have to be created before build_shortcuts runs; a table built earlier would keep
// whatever those members held then.
std::vector<Shortcut> TamselApp::shortcut_table() {
    // The digits 1 to 9 share one entry, whose handler gets a position. select_card drops
    // positions past the group's last photo, so the nine keys can stay bound whatever the group's
    // size.
    QList<QKeySequence> digits;
    for (int key = Qt::Key_1; key <= Qt::Key_9; ++key) digits << QKeySequence(key);
    return {
        {.id = "next_group", .label = QStringLiteral("Open the next group in the table"),
         .keys = keys({QKeySequence(Qt::Key_PageDown)}), .handler = [this](int) { go_to_group(1); },
         .repeats = true},
        {.id = "previous_group", .label = QStringLiteral("Open the previous group in the table"),
         .keys = keys({QKeySequence(Qt::Key_PageUp)}), .handler = [this](int) { go_to_group(-1); },
         .repeats = true},
        {.id = "next_photo", .label = QStringLiteral("Select the next photo of the group"),
         .keys = keys({QKeySequence(Qt::Key_Right)}), .handler = [this](int) { go_to_photo(1); },
         .repeats = true},
        {.id = "previous_photo", .label = QStringLiteral("Select the previous photo of the group"),
         .keys = keys({QKeySequence(Qt::Key_Left)}), .handler = [this](int) { go_to_photo(-1); },
         .repeats = true},
        {.id = "card", .label = QStringLiteral("Select that card of the group"), .keys = digits,
         .handler = [this](int position) { select_card(position); }, .each_key = true},
        {.id = "accept", .label = QStringLiteral("Accept AI Pick"),
         .keys = keys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}),
         .handler = [this](int) { accept_ai_pick(); }, .button = accept_button},
        {.id = "use_selected", .label = QStringLiteral("Use Selected (the photo in the preview)"),
         .keys = keys({QKeySequence(Qt::Key_P)}), .handler = [this](int) { use_this_instead(); },
         .button = use_selected_button},
        {.id = "loupe", .label = QStringLiteral("Focus check at 100 % (Z or Esc closes it)"),
         .keys = keys({QKeySequence(Qt::Key_Z)}), .handler = [this](int) { open_loupe(std::nullopt); }},
        {.id = "compare", .label = QStringLiteral("Compare two frames side by side (C or Esc closes)"),
         .keys = keys({QKeySequence(Qt::Key_C)}), .handler = [this](int) { open_compare(); },
         .button = compare_button},
        {.id = "clipping", .label = QStringLiteral("Show or hide clipping: blown highlights red, blocked shadows blue"),
         .keys = keys({QKeySequence(Qt::Key_J)}), .handler = [this](int) { toggle_clipping_overlay(); }},
        {.id = "next_unreviewed", .label = QStringLiteral("Open the next group not yet reviewed"),
         .keys = keys({QKeySequence(Qt::Key_N)}), .handler = [this](int) { go_to_next_unreviewed(); }},
        {.id = "choose_folder", .label = QStringLiteral("Choose Folder"),
         .keys = keys({QKeySequence(Qt::CTRL | Qt::Key_O)}), .handler = [this](int) { choose_folder(); },
         .button = choose_button},
        {.id = "scan", .label = QStringLiteral("Scan Folder"),
         .keys = keys({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}),
         .handler = [this](int) { scan_folder(); }, .button = scan_button},
        // Like its button, which is disabled while no scan runs.
        {.id = "cancel_scan", .label = QStringLiteral("Cancel Scan"),
         .keys = keys({QKeySequence(Qt::Key_Escape)}),
         .handler = [this](int) { if (cancel_button->isEnabled()) cancel_scan(); },
         .button = cancel_button},
        {.id = "copy", .label = QStringLiteral("Copy Recommended Files"),
         .keys = keys({QKeySequence(Qt::CTRL | Qt::Key_E)}), .handler = [this](int) { copy_files(); },
         .button = copy_button},
        {.id = "key_list", .label = QStringLiteral("Show this list of keys"),
         .keys = keys({QKeySequence(Qt::Key_Question), QKeySequence(Qt::Key_F1)}),
         .handler = [this](int) { show_key_list(); }},
    };
}

// Keeps the table in shortcuts, which show_key_list reads later, so the list shown and the keys
// installed come from the same entries. The returned actions are filed in shortcut_actions under
// their object names; of two actions with one name only the later would stay there.
void TamselApp::build_shortcuts() {
    shortcuts = shortcut_table();
    for (QAction* action : install_shortcuts(root, shortcuts, gui_context()))
        shortcut_actions[action->objectName().toStdString()] = action;
    // Typing a path and pressing Return there records nothing.
    keep_keys_in(folder, {Qt::Key_Return, Qt::Key_Enter});
}

// Lists the group id behind each table row in the order the filter shows them, so an index into
// the result is a row that select_table_row accepts. The list goes stale once the filter or the
// model changes, so callers fetch it anew for each move. An id may be empty; go_to_next_unreviewed
// checks for that.
std::vector<std::string> TamselApp::table_row_groups() const {
    const int rows = results_filter->rowCount();
    std::vector<std::string> groups;
    groups.reserve(static_cast<std::size_t>(rows));
    // The filter numbers its rows its own way, so a row must pass through mapToSource before the
    // model is asked. With only the model's first row hidden and no sorting, row 0 here is row 1
    // there.
    for (int row = 0; row < rows; ++row)
        groups.push_back(results_model->group_id_at(results_filter->mapToSource(results_filter->index(row, 0)).row()));
    return groups;
}

// Counts in the filter's rows, as table_row_groups does, so the two can be handed to the step
// functions together. The value is -1 while the table has no current row.
int TamselApp::current_table_row() const {
    const QModelIndex current = tree->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Moves the current index and the selection together, over the whole row. A row outside the table,
// such as the -1 table_row_of_group returns, gives an invalid index and changes nothing.
void TamselApp::select_table_row(int row) {
    const QModelIndex index = results_filter->index(row, 0);
    if (!index.isValid()) return;
    tree->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->scrollTo(index);
}

int TamselApp::table_row_of_group(const std::string& group_id) const {
    // In the group view the model's rows are group_summaries, so the row is
    // known at once when the summary is where its position says.
    if (results_model->layout() == ResultsModel::Layout::Groups) {
        const auto& rows = results_model->groups();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->group != group_id) continue;
            // mapFromSource gives an invalid index for a group the filter hides, and the row of an
            // invalid index is -1, so a hidden group and an unknown one look the same to the
            // caller.
            return results_filter->mapFromSource(results_model->index(static_cast<int>(i), 0)).row();
        }
        return -1;
    }
    // In another layout several rows may carry the same group; the search runs from the top, so
    // the first one shown wins.
    const std::vector<std::string> groups = table_row_groups();
    for (std::size_t row = 0; row < groups.size(); ++row)
        if (groups[row] == group_id) return static_cast<int>(row);
    return -1;
}

// The step is worked out from both the table's current row and the open group's id, with an empty
// id standing for no open group. When no row comes back, the table stays where it is and the sign
// of step picks the message.
void TamselApp::go_to_group(int step) {
    const std::vector<std::string> groups = table_row_groups();
    const std::string current = current_group ? current_group->group : std::string();
    if (const auto row = step_group_row(groups, current_table_row(), current, step)) {
        select_table_row(*row);
        return;
    }
    status->setText(step > 0 ? QStringLiteral("Last group") : QStringLiteral("First group"));
}

// The position returned is an index into the group's items. When there is none the selection
// stays, and unlike go_to_group this leaves the status line alone.
void TamselApp::go_to_photo(int step) {
    if (!current_group) return;
    if (const auto position = step_photo(current_group->items, current_photo, step))
        select_grid_photo(current_group->items[static_cast<std::size_t>(*position)]);
}

// The position counts from 0: a group of four photos takes 0 to 3, and a 6 is ignored.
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
    // all_of is also true for an empty list, so a table without rows, like one whose rows have no
    // group id, leaves the status line as it was instead of reporting that everything is reviewed.
    if (std::all_of(groups.begin(), groups.end(), [](const std::string& g) { return g.empty(); })) return;
    if (all_rows_reviewed(groups, reviewed_groups)) {
        status->setText(QStringLiteral("All groups reviewed."));
    } else {
        status->setText(QStringLiteral("No other group left to review."));
    }
}

// Moves on only while the check box is ticked, and stays silent when no row is left, unlike
// go_to_next_unreviewed. The search uses reviewed_groups as it stands at this call, so a decision
// counts in it only if it was recorded before.
void TamselApp::after_decision() {
    if (!next_group_check->isChecked()) return;
    const std::string current = current_group ? current_group->group : std::string();
    if (const auto row = next_unreviewed_row(table_row_groups(), current_table_row(), current, reviewed_groups))
        select_table_row(*row);
}

void TamselApp::show_key_list() {
    dialogs.info(QStringLiteral("Keyboard Shortcuts"), key_list_text(shortcuts));
}

}  // namespace cull::app
