// Results table: group summaries, the two column layouts, the table fill
// with its counters, and the handling of a row selection.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>
#include <map>

#include "analysis/photo_pairs.h"
#include "analysis/vocabulary.h"
#include "app/table/results_model.h"
#include "app/window/tamsel_app.h"

namespace cull::app {

namespace {

template <std::size_t N>
void apply_columns(QTreeView* tree, const TableColumn (&columns)[N], std::vector<std::string>& shown) {
    shown.clear();
    for (std::size_t i = 0; i < N; ++i) {
        tree->setColumnWidth(static_cast<int>(i), columns[i].width);
        shown.emplace_back(columns[i].id);
    }
}

}  // namespace

std::pair<std::string, std::string> split_row_id(const std::string& id) {
    const std::size_t sep = id.find("::");
    if (sep == std::string::npos) return {};
    return {id.substr(0, sep + 2), id.substr(sep + 2)};
}

std::vector<GroupRef> TamselApp::build_group_summaries(const std::vector<PhotoRef>& list) {
    return review::build_group_summaries(list);
}

void TamselApp::setup_group_table() { apply_columns(tree, GROUP_COLUMNS, shown_columns); }

void TamselApp::setup_photo_table() { apply_columns(tree, PHOTO_COLUMNS, shown_columns); }

void TamselApp::populate_main_table() {
    // The rows come from the model, narrowed by the filter proxy. The model
    // is refilled only when the view or the scan changed; a filter change
    // only filters again. The selection goes as the deleted rows would take it.
    tree->selectionModel()->clear();
    results_filter->keep_group({});  // the group on show is opened again below
    const std::string filter = filter_var->currentText().toStdString();

    const ResultsModel::Layout layout_before = results_model->layout();
    if (view_mode->currentText() == QLatin1String("Groups")) {
        if (results_model->layout() != ResultsModel::Layout::Groups ||
            results_model->groups() != group_summaries)
            results_model->show_groups(group_summaries);
        setup_group_table();
    } else {
        if (results_model->layout() != ResultsModel::Layout::Photos ||
            !results_model->holds_photos_of(results))
            results_model->show_photos(results);
        setup_photo_table();
    }
    results_filter->set_filter(filter);
    // The other view has other columns: its rows start in their default order.
    if (results_model->layout() != layout_before) sort_by_column(-1);
    keys->view_changed();

    update_stat_labels();

    refresh_learning_status();
    // While a scan runs (or after one cancelled with rows kept), its status
    // line stays.
    if (scan_review.complete() || results.empty()) {
        feedback_status->setText(QStringLiteral("Select a group to review images."));
        status->setText(QStringLiteral(
            "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected."));
    }
    if (!group_summaries.empty() && view_mode->currentText() == QLatin1String("Groups"))
        select_group_by_index(0);
    update_decision_buttons();
}

void TamselApp::update_stat_labels() {
    // Photos as the reviewer counts them: a RAW+JPEG pair once; the total
    // also says how many files when pairs made the two differ.
    std::map<std::string, int> counts;
    for (const PhotoRef& r : results)
        if (!analysis::is_companion(*r)) ++counts[r->category];
    for (auto& [key, label] : stat_labels) {
        const std::string k = key.toStdString();
        const int value = k == "Total" ? static_cast<int>(scan_review.photo_count()) : counts[k];
        QString text = key + QStringLiteral(": ") + QString::number(value);
        if (k == "Total" && scan_review.has_companions())
            text += QStringLiteral(" (%1 files)").arg(results.size());
        label->setText(text);
    }
}

void TamselApp::sort_by_column(int column) {
    QHeaderView* header = tree->header();
    if (column < 0) {
        sort_column = -1;
        header->setSortIndicatorShown(false);
        results_filter->sort(-1);  // back to the model's own order
        return;
    }
    const Qt::SortOrder order = column == sort_column && results_filter->sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    sort_column = column;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    results_filter->sort(column, order);
    // The row on show stays in sight wherever the sort put it.
    if (const QModelIndex current = tree->selectionModel()->currentIndex(); current.isValid())
        tree->scrollTo(current);
}

void TamselApp::clear_results_view() {
    scan_review.clear();
    tree->selectionModel()->clear();
    if (results_model->layout() == ResultsModel::Layout::Groups)
        results_model->show_groups({});
    else
        results_model->show_photos({});
    for (auto& [key, label] : stat_labels) label->setText(key + QStringLiteral(": 0"));
    clear_group_review();
    preview_canvas->clear();
    preview_img = QPixmap();
    preview_name_label->clear();
    show_start_up_review_texts();
    update_group_counter();
}

void TamselApp::on_main_select() {
    const QModelIndexList selected = tree->selectionModel()->selectedRows(0);
    if (selected.isEmpty()) return;
    // The first selected row in table order counts.
    const QModelIndex first = *std::min_element(
        selected.begin(), selected.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const int row = results_filter->mapToSource(first).row();
    const std::size_t position = results_model->position_at(row);

    if (const GroupRef group = results_model->group_at(row)) {
        // The row knows its summary's position; a row left from an earlier
        // scan is found by its id, as the id is all it shares with the new one.
        std::size_t found = position;
        if (found >= group_summaries.size() || group_summaries[found] != group) {
            found = std::find_if(group_summaries.begin(), group_summaries.end(),
                                 [&](const GroupRef& g) { return g->group == group->group; }) -
                    group_summaries.begin();
        }
        if (found >= group_summaries.size()) return;
        scan_review.set_group_index(static_cast<int>(found));
        show_group(group_summaries[found]);
    } else if (const PhotoRef photo = results_model->photo_at(row)) {
        if (position < results.size() && results[position] == photo) {
            show_photo(photo, true);
            return;
        }
        for (const PhotoRef& r : results) {
            if (r->file_path != photo->file_path) continue;
            show_photo(r, true);
            return;
        }
    }
}

}  // namespace cull::app
