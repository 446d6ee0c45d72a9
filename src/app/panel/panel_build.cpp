// The group review panel's widgets: header, preview with its name and
// shooting data, histogram and why-text, the decision toolbar and the
// contact sheet. Built once by the window, on the GUI thread.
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

// A read-only text box asking for a given size (the why-text box).
class SizedTextEdit : public QPlainTextEdit {
public:
    QSize hint;
    QSize sizeHint() const override { return hint.isValid() ? hint : QPlainTextEdit::sizeHint(); }
};

// The split between preview (above) and contact sheet (below). At its first
// real size the sheet gets the height remembered from an earlier run, or
// else the least that shows one whole row of cards; the preview takes the
// rest, and any later change of the window's height.
class PreviewSplitter : public QSplitter {
public:
    PreviewSplitter() : QSplitter(Qt::Vertical) {}
    void set_remembered_sheet(int height) { remembered_sheet_ = height; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        if (placed_ || event->size().height() <= 0 || count() != 2) return;
        placed_ = true;
        const QList<int> now = sizes();
        const int total = now[0] + now[1];
        const int sheet_least = widget(1)->minimumSizeHint().height();
        const int preview_least = widget(0)->minimumSizeHint().height();
        int sheet = remembered_sheet_ > 0 ? remembered_sheet_ : sheet_least;
        sheet = std::clamp(sheet, sheet_least, std::max(sheet_least, total - preview_least));
        setSizes({total - sheet, sheet});
    }

private:
    int remembered_sheet_ = 0;
    bool placed_ = false;
};

}  // namespace

QWidget* TamselApp::build_review_panel() {
    auto* right = new QWidget;
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    // The header line: what is on show, and how far the review has come.
    auto* header_row = new QHBoxLayout;
    header_row->setSpacing(0);
    // Shortened in the middle to the pane's width: a long file name must
    // never widen the pane.
    group_header_label = new ElidedLabel;
    group_header_label->setFont(style::font(13, true));
    header_row->addWidget(group_header_label, 1, Qt::AlignLeft | Qt::AlignVCenter);
    header_row->addSpacing(12);
    group_counter_label = new ElidedLabel(QStringLiteral("Group 0 of 0 | Reviewed 0 | Remaining 0"));
    group_counter_label->setFont(style::font(10, true));
    // Always read whole: the header gives way instead.
    group_counter_label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    header_row->addWidget(group_counter_label, 0, Qt::AlignRight | Qt::AlignVCenter);
    right_layout->addLayout(header_row);
    right_layout->addSpacing(2);

    auto* preview_frame = new QHBoxLayout;
    preview_frame->setSpacing(0);
    // The preview asks for its goal size whatever it shows, so nothing below
    // it moves between an image and "Preview unavailable"; it grows with its
    // pane (its image is rendered for a larger box and only scaled down) and
    // scales down when the pane is narrower or shorter.
    auto* preview_box = new ImageBoxLabel;
    preview_box->set_box(PREVIEW_GOAL, PREVIEW_SMALLEST);
    preview_canvas = preview_box;
    preview_canvas->setFrameShape(QFrame::Box);
    preview_canvas->setAlignment(Qt::AlignCenter);
    {
        // The preview with the name of the file it shows and how it was
        // taken on one line under it.
        auto* named = new QVBoxLayout;
        named->setSpacing(2);
        named->addWidget(preview_canvas, 1);
        auto* facts_row = new QHBoxLayout;
        facts_row->setSpacing(12);
        preview_name_label = new ElidedLabel;
        preview_name_label->setObjectName(QStringLiteral("preview_name"));
        preview_name_label->setFont(style::font(9, true));
        facts_row->addWidget(preview_name_label, 0);
        // How the photo was taken, beside its name. Too long for its room, it
        // keeps the camera and the exposure (show_preview_facts gives it the
        // fitting); the whole line is its tooltip then.
        shooting_label = new ElidedLabel;
        shooting_label->setObjectName(QStringLiteral("shooting_data"));
        shooting_label->setFont(style::font(9));
        shooting_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        facts_row->addWidget(shooting_label, 1);
        named->addLayout(facts_row);
        preview_frame->addLayout(named, 1);
    }
    preview_frame->addSpacing(8);
    {
        // 32 characters by 10 lines asked for; it scrolls when given less.
        auto* why = new SizedTextEdit;
        why->setFont(style::font(9));
        const QFontMetrics fm(why->font());
        const int frame = 2 * why->frameWidth() + 8;
        why->hint = QSize(fm.averageCharWidth() * 32 + frame, fm.lineSpacing() * 10 + frame);
        why->setMinimumSize(fm.averageCharWidth() * 16 + frame, fm.lineSpacing() * 3 + frame);
        why_text = why;
    }
    why_text->setReadOnly(true);
    why_text->setWordWrapMode(QTextOption::WordWrap);
    why_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The explanation above, the clipped shares and the histogram at the
    // preview's bottom edge, where it has the column's whole width.
    auto* why_column = new QVBoxLayout;
    why_column->setSpacing(2);
    why_column->addWidget(why_text, 1);
    clipping_label = new QLabel;
    clipping_label->setObjectName(QStringLiteral("clipping"));
    clipping_label->setFont(style::font(9));
    // Wrapped rather than shortened: in a narrow column "highlights" must
    // still read whole.
    clipping_label->setWordWrap(true);
    histogram_view = new HistogramView;
    histogram_view->setObjectName(QStringLiteral("histogram"));
    // Both take the column's width, never set it: the panel stays still
    // whatever they show.
    histogram_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    histogram_view->setFixedHeight(HISTOGRAM_HEIGHT);
    clipping_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    why_column->addWidget(clipping_label);
    why_column->addWidget(histogram_view);
    preview_frame->addLayout(why_column);
    // The reviewer drags the split between preview and contact sheet; it is
    // remembered between runs.
    auto* split = new PreviewSplitter;
    preview_split = split;
    preview_split->setObjectName(QStringLiteral("preview_split"));
    preview_split->setChildrenCollapsible(false);
    auto* upper = new QWidget;
    upper->setLayout(preview_frame);
    upper->layout()->setContentsMargins(0, 0, 0, 0);
    preview_split->addWidget(upper);
    auto* lower = new QWidget;
    auto* lower_layout = new QVBoxLayout(lower);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    lower_layout->setSpacing(0);
    preview_split->addWidget(lower);
    right_layout->addWidget(preview_split, 1);

    // The sheet's title and the decision buttons on one line above the cards.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 3, 0, 3);
    toolbar->setSpacing(0);
    // The title gives way (shortened) before the buttons when the divider
    // is dragged far to the right.
    auto* sheet_label = new ElidedLabel(QStringLiteral("Group Contact Sheet"));
    sheet_label->setFont(style::font(13, true));
    toolbar->addWidget(sheet_label, 0, Qt::AlignVCenter);
    toolbar->addSpacing(12);
    accept_button = new QPushButton(QStringLiteral("Accept AI Pick"));
    toolbar->addWidget(accept_button);
    toolbar->addSpacing(6);
    use_selected_button = new QPushButton(QStringLiteral("Use Selected"));
    toolbar->addWidget(use_selected_button);
    toolbar->addSpacing(6);
    compare_button = new QPushButton(QStringLiteral("Compare"));
    toolbar->addWidget(compare_button);
    toolbar->addSpacing(6);
    next_group_check = new QCheckBox(QStringLiteral("Next group after a decision"));
    next_group_check->setChecked(preferences::next_group_after_decision());
    toolbar->addWidget(next_group_check);
    toolbar->addStretch(1);
    lower_layout->addLayout(toolbar);

    // The scroll area keeps its widget as wide as the viewport, so the card
    // grid always spans the visible width and only scrolls vertically.
    group_canvas = new QScrollArea;
    group_canvas->setWidgetResizable(true);
    group_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    group_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    group_canvas->setFocusPolicy(Qt::NoFocus);
    group_inner = new QWidget;
    group_grid = new QGridLayout(group_inner);
    group_grid->setContentsMargins(0, 0, 0, 0);
    group_grid->setSpacing(0);
    group_grid->setAlignment(Qt::AlignTop);
    group_canvas->setWidget(group_inner);
    group_scroll = group_canvas->verticalScrollBar();
    // One whole row of cards always shows: on a short screen the preview
    // gives way instead.
    group_canvas->setMinimumHeight(card_row_height(group_inner) + 2 * group_canvas->frameWidth());
    lower_layout->addWidget(group_canvas, 1);
    // A taller window gives the preview the height.
    preview_split->setStretchFactor(0, 1);
    preview_split->setStretchFactor(1, 0);
    if (const QList<int> sizes = preferences::preview_split(); sizes.size() == 2)
        split->set_remembered_sheet(sizes[1]);

    return right;
}

}  // namespace cull::app
