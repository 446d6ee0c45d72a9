#pragma once
// Reading and selecting the results table's rows as the user sees them
// (after the filter), for widget tests.
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTreeView>
#include <initializer_list>
#include <string>

#include "app/table/results_model.h"
#include "app/window/tamsel_app.h"

namespace cull::test {

inline int row_count(const app::TamselApp& a) { return a.tree->model()->rowCount(); }

inline QString cell(const app::TamselApp& a, int row, int column) {
    return a.tree->model()->index(row, column).data().toString();
}

inline QByteArray row_id(const app::TamselApp& a, int row) {
    return a.tree->model()->index(row, 0).data(app::ROW_ID_ROLE).toByteArray();
}

// Every cell of one column, top to bottom.
inline QStringList column(const app::TamselApp& a, int col) {
    QStringList out;
    for (int i = 0; i < row_count(a); ++i) out << cell(a, i, col);
    return out;
}

inline QStringList headings(const app::TamselApp& a) {
    QStringList out;
    const QAbstractItemModel* model = a.tree->model();
    for (int i = 0; i < model->columnCount(); ++i)
        out << model->headerData(i, Qt::Horizontal).toString();
    return out;
}

// The row with this id, or -1.
inline int find_row(const app::TamselApp& a, const std::string& id) {
    for (int i = 0; i < row_count(a); ++i)
        if (row_id(a, i) == QByteArray::fromStdString(id)) return i;
    return -1;
}

// Makes `row` current and the only selected row, as a click on it does.
inline void click_row(app::TamselApp& a, int row) {
    a.tree->selectionModel()->setCurrentIndex(
        a.tree->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Adds `row` to the selection, as a Ctrl+click does.
inline void add_row_to_selection(app::TamselApp& a, int row) {
    a.tree->selectionModel()->select(a.tree->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The selected rows, top to bottom.
inline std::vector<int> selected_rows(const app::TamselApp& a) {
    std::vector<int> rows;
    for (const QModelIndex& index : a.tree->selectionModel()->selectedRows(0)) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Whether a row shows the reviewed mark.
inline bool marked_reviewed(const app::TamselApp& a, int row) {
    const int col = a.shown_columns.front() == "group" ? 0 : 2;
    return !a.tree->model()->index(row, col).data(Qt::DecorationRole).isNull();
}

}  // namespace cull::test
