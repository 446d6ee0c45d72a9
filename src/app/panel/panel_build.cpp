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

}  // namespace

QWidget* TamselApp::build_review_panel() {
    auto* right = new QWidget;
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    // Shortened in the middle to the pane's width: a long file name must
    // never widen the pane.
    group_header_label = new ElidedLabel;
    group_header_label->setFont(style::font(13, true));
    right_layout->addWidget(group_header_label, 0, Qt::AlignLeft);
    right_layout->addSpacing(4);

    auto* preview_frame = new QHBoxLayout;
    preview_frame->setSpacing(0);
    // The preview asks for its box whatever it shows, so nothing below it
    // moves between an image and "Preview unavailable"; it scales down when
    // its pane is narrower or shorter.
    auto* preview_box = new ImageBoxLabel;
    preview_box->set_box(PREVIEW_BOX, PREVIEW_SMALLEST);
    preview_canvas = preview_box;
    preview_canvas->setFrameShape(QFrame::Box);
    preview_canvas->setAlignment(Qt::AlignCenter);
    {
        // The preview with the name of the file it shows under it.
        auto* named = new QVBoxLayout;
        named->setSpacing(2);
        named->addWidget(preview_canvas, 1);
        preview_name_label = new ElidedLabel;
        preview_name_label->setObjectName(QStringLiteral("preview_name"));
        preview_name_label->setFont(style::font(9, true));
        named->addWidget(preview_name_label);
        // How the photo was taken, in one line under its name. Too long for
        // its room, it keeps the camera and the exposure (show_preview_facts
        // gives it the fitting); the whole line is its tooltip then.
        shooting_label = new ElidedLabel;
        shooting_label->setObjectName(QStringLiteral("shooting_data"));
        shooting_label->setFont(style::font(9));
        named->addWidget(shooting_label);
        preview_frame->addLayout(named, 1);
    }
    preview_frame->addSpacing(8);
    {
        // 36 characters by 10 lines asked for; it scrolls when given less.
        auto* why = new SizedTextEdit;
        why->setFont(style::font(9));
        const QFontMetrics fm(why->font());
        const int frame = 2 * why->frameWidth() + 8;
        why->hint = QSize(fm.averageCharWidth() * 36 + frame, fm.lineSpacing() * 10 + frame);
        why->setMinimumSize(fm.averageCharWidth() * 16 + frame, fm.lineSpacing() * 3 + frame);
        why_text = why;
    }
    why_text->setReadOnly(true);
    why_text->setWordWrapMode(QTextOption::WordWrap);
    why_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The histogram and the clipped shares of the preview above its explanation.
    auto* why_column = new QVBoxLayout;
    why_column->setSpacing(2);
    histogram_view = new HistogramView;
    histogram_view->setObjectName(QStringLiteral("histogram"));
    why_column->addWidget(histogram_view);
    clipping_label = new QLabel;
    clipping_label->setObjectName(QStringLiteral("clipping"));
    clipping_label->setFont(style::font(9));
    // Wrapped rather than shortened: in a narrow column "highlights" must
    // still read whole.
    clipping_label->setWordWrap(true);
    // Both take the column's width, never set it: the panel stays still
    // whatever they show.
    histogram_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    clipping_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    why_column->addWidget(clipping_label);
    why_column->addWidget(why_text, 1);
    preview_frame->addLayout(why_column);
    // The reviewer drags the split between preview and contact sheet; it is
    // remembered between runs.
    preview_split = new QSplitter(Qt::Vertical);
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

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 7, 0, 5);
    toolbar->setSpacing(0);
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
    toolbar->addSpacing(6);
    toolbar->addStretch(1);
    group_counter_label = new ElidedLabel(QStringLiteral("Group 0 of 0 | Reviewed 0 | Remaining 0"));
    group_counter_label->setFont(style::font(10, true));
    toolbar->addWidget(group_counter_label);
    lower_layout->addLayout(toolbar);

    lower_layout->addSpacing(2);
    auto* sheet_label = new QLabel(QStringLiteral("Group Contact Sheet"));
    sheet_label->setFont(style::font(13, true));
    lower_layout->addWidget(sheet_label, 0, Qt::AlignLeft);
    lower_layout->addSpacing(3);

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
    preview_split->setStretchFactor(0, 0);
    preview_split->setStretchFactor(1, 1);
    if (const QList<int> sizes = preferences::preview_split(); sizes.size() == 2) preview_split->setSizes(sizes);

    return right;
}

}  // namespace cull::app
