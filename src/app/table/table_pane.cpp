// The results table's pane: the tree over the results model and its filter.
// Built once by the window, on the GUI thread.
#include "app/window/tamsel_app.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "workers/task_pool.h"
#include "analysis/vocabulary.h"
#include "app/window/preferences.h"
#include "app/table/results_model.h"
#include "app/panel/card_layout.h"
#include "app/window/command_line.h"
#include "app/window/elided_label.h"
#include "app/panel/histogram_view.h"
#include "app/panel/image_box_label.h"
#include "app/window/styles.h"
#include "app/window/window_geometry.h"

namespace cull::app {

namespace {

// Every table row is 28 pixels high, whatever the font.
class FixedRowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the height is replaced; the width still comes from the base class, so it goes on
    // following the cell's text and font.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(style::TABLE_ROW_HEIGHT);
        return size;
    }
};

}  // namespace

// The order matters: the filter needs its source model before it has rows to pass on, and the
// tree's selection model must be the one made by setModel before its signal is connected.
void TamselApp::build_table_pane() {
    table_frame = new QFrame;
    auto* table_layout = new QVBoxLayout(table_frame);
    table_layout->setContentsMargins(0, 0, 0, 0);
    tree = new QTreeView;
    results_model = new ResultsModel(&reviewed_groups, tree);
    results_model->set_your_picks(&scan_review.your_picks());
    // The lookup holds a pointer to the scan review and asks it anew on each call, so the model
    // keeps no copy of a verdict that could go stale.
    results_model->set_verdicts([review = &scan_review](const std::string& path) { return review->verdict_of(path); });
    results_model->set_companions([review = &scan_review](const std::string& path) { return review->companion_of(path); });
    results_filter = new ResultsFilter(tree);
    results_filter->setSourceModel(results_model);
    // Indexes from the tree are therefore the filter's; on_main_select maps them to the source
    // before asking the model for a record.
    tree->setModel(results_filter);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    // The view measures one row and uses its height for all, which holds because the delegate
    // below gives each row the same height.
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A view does not take ownership of its delegate, so the tree is made its parent to delete it.
    tree->setItemDelegate(new FixedRowHeightDelegate(tree));
    tree->setFont(style::font(9));
    tree->header()->setFont(style::font(9, true));
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsClickable(true);
    tree_scroll = tree->verticalScrollBar();
    table_layout->addWidget(tree);
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, gui_context(),
                     [this] {
                         // Quiet selection skips only the display of the record; the buttons still
                         // follow the selection.
                         if (!selecting_quietly) on_main_select();
                         update_decision_buttons();
                     });
}

}  // namespace cull::app
