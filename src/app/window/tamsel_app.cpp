// Construction of the main window: size, named styles, layout, and the small
// operations on the controls built here.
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
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(style::TABLE_ROW_HEIGHT);
        return size;
    }
};

// A read-only text box asking for a given size (the why-text box).
class SizedTextEdit : public QPlainTextEdit {
public:
    QSize hint;
    QSize sizeHint() const override { return hint.isValid() ? hint : QPlainTextEdit::sizeHint(); }
};

// A horizontal split pane whose panes share any change of its width in the
// ratio of their weights (2 to 5 here), also after the user dragged the divider.
class WeightedSplitter : public QSplitter {
public:
    WeightedSplitter(int left_weight, int right_weight)
        : QSplitter(Qt::Horizontal), left_(left_weight), right_(right_weight) {}

    // The panes' widths before any sharing; applied at the first real size.
    void set_natural_widths(int left, int right) { natural_ = {left, right}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QList<int> before = sizes();
        QSplitter::resizeEvent(event);
        bool first = false;
        if (!natural_.isEmpty() && event->size().width() > 0) {
            before = natural_;
            natural_.clear();
            first = true;
        }
        if (before.size() != 2 || before[0] + before[1] <= 0) return;
        const QList<int> now = sizes();
        const int delta = (now[0] + now[1]) - (before[0] + before[1]);
        if (delta == 0) return;
        int to_left = static_cast<int>(std::lround(delta * double(left_) / (left_ + right_)));
        if (first && delta < 0) {
            // Too narrow for both natural widths: the table keeps room for
            // all its columns while the right pane, whose preview scales,
            // can give way down to its minimum.
            const int right_spare = std::max(0, before[1] - widget(1)->minimumSizeHint().width());
            to_left = std::min(0, delta + right_spare);
        }
        setSizes({before[0] + to_left, before[1] + delta - to_left});
    }

private:
    int left_;
    int right_;
    QList<int> natural_;
};

QPushButton* add_button(QBoxLayout* layout, const QString& text) {
    auto* button = new QPushButton(text);
    layout->addSpacing(3);
    layout->addWidget(button);
    layout->addSpacing(3);
    return button;
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TamselApp::TamselApp(QWidget* root_window, Dialogs& dialog_box)
    : root(root_window),
      cancel_scan_requested(std::make_shared<std::atomic<bool>>(false)),
      dialogs(dialog_box),
      gui_context_(std::make_unique<QObject>()) {
    post_box = std::make_shared<PostBox>(gui_context_.get());
    display_images = std::make_unique<DisplayImages>();
    display_images->on_arrived([this](const DisplayKey& key) { on_display_image(key); });
    analyzer = default_analyzer();
    scan_workers = workers::TaskPool::resolve_jobs(analysis::AnalyzeOptions{}.jobs);
    root->setWindowTitle(QStringLiteral("Brevant Photo Culling"));
    fit_to_screen();
    setup_style();
    build_ui();
    scan_review.add_listener(
        [this](ScanReview::Change change, const std::string& group_id) { on_review_changed(change, group_id); });
    refresh_learning_status();
    restore_last_folder();
}

TamselApp::~TamselApp() {
    // Workers may still run: from now on their posts are dropped.
    post_box->close();
    if (compare) compare->close_view();  // it would outlive this object with the window
    // Renders still running finish on their own threads into nothing.
    display_images.reset();
}

void TamselApp::fit_to_screen() {
    QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1920, 1080);
    const WindowGeometry g = app::fit_to_screen(size.width(), size.height());
    root->resize(g.width, g.height);
    root->move(g.x, g.y);
    root->setMinimumSize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
}

void TamselApp::setup_style() {
    // Fusion is Qt's flat theme; without it the platform default stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    root->setStyleSheet(style::window_style_sheet());
}

void TamselApp::build_ui() {
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // ---- Top strip: title, folder row, options row, status row ----
    auto* top = new QWidget;
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(10, 7, 10, 4);
    top_layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Brevant Photo Culling"));
    style::apply(title, style::TITLE);
    top_layout->addWidget(title, 0, Qt::AlignLeft);
    auto* subtitle = new QLabel(QStringLiteral(
        "Fast group review for RAW/JPG culling. Pick the winner, record learning, move to the next group."));
    style::apply(subtitle, style::SUBTITLE);
    top_layout->addWidget(subtitle, 0, Qt::AlignLeft);
    top_layout->addSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    folder = new QLineEdit;
    row->addWidget(folder, 1);
    row->addSpacing(6);
    choose_button = add_button(row, QStringLiteral("Choose Folder"));
    scan_button = add_button(row, QStringLiteral("Scan Folder"));
    style::apply(scan_button, style::PRIMARY);
    cancel_button = add_button(row, QStringLiteral("Cancel Scan"));
    cancel_button->setEnabled(false);
    copy_button = add_button(row, QStringLiteral("Copy Recommended Files"));
    top_layout->addLayout(row);

    top_layout->addSpacing(6);
    auto* options = new QHBoxLayout;
    options->setSpacing(0);
    auto add_combo = [&](const QString& label, int chars, const QStringList& entries) {
        options->addWidget(new QLabel(label));
        options->addSpacing(4);
        auto* combo = new QComboBox;
        combo->addItems(entries);
        combo->setMinimumContentsLength(chars);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        options->addWidget(combo);
        return combo;
    };
    QStringList profiles;
    for (auto label : analysis::PROFILES) profiles << qs(label);
    profile = add_combo(QStringLiteral("Profile:"), 24, profiles);
    options->addSpacing(12);
    view_mode = add_combo(QStringLiteral("View:"), 14, {QStringLiteral("Groups"), QStringLiteral("All Photos")});
    options->addSpacing(12);
    QStringList filters{QStringLiteral("All")};
    for (auto label : {analysis::category::TOP_PICKS, analysis::category::ALTERNATES,
                       analysis::category::BURST_GROUPS, analysis::category::STACK_GROUPS,
                       analysis::category::REVIEW, analysis::category::REJECTS})
        filters << qs(label);
    filter_var = add_combo(QStringLiteral("Filter:"), 22, filters);
    options->addStretch(1);
    learning_button = new QPushButton(QStringLiteral("Open Learning Folder"));
    options->addWidget(learning_button);
    options->addSpacing(6);
    about_button = new QPushButton(QStringLiteral("About"));
    options->addWidget(about_button);
    top_layout->addLayout(options);

    top_layout->addSpacing(4);
    auto* status_row = new QHBoxLayout;
    learning_status = new QLabel;
    learning_status->setFont(style::font(9, true));
    status_row->addWidget(learning_status);
    status_row->addStretch(1);
    // Status lines carry names and paths: shortened to their room, never widening the window.
    feedback_status = new ElidedLabel(QStringLiteral("Select a group to review images."));
    feedback_status->setFont(style::font(9, true));
    feedback_status->setStyleSheet(QStringLiteral("color: #1b7f2a;"));
    status_row->addWidget(feedback_status);
    top_layout->addLayout(status_row);
    outer->addWidget(top);

    // ---- Counter strip ----
    auto* stats = new QWidget;
    auto* stats_layout = new QHBoxLayout(stats);
    stats_layout->setContentsMargins(10, 0, 10, 2);
    stats_layout->setSpacing(0);
    for (const char* key : STAT_KEYS) {
        const QString k = QString::fromUtf8(key);
        auto* label = new QLabel(k + QStringLiteral(": 0"));
        style::apply(label, style::STAT);
        label->setContentsMargins(0, 0, 0, 4);
        stats_layout->addWidget(label);
        stats_layout->addSpacing(15);
        stat_labels[k] = label;
    }
    stats_layout->addStretch(1);
    outer->addWidget(stats);

    // ---- Split pane: results table | review panel ----
    auto* body_box = new QWidget;
    auto* body_layout = new QVBoxLayout(body_box);
    body_layout->setContentsMargins(10, 4, 10, 4);
    auto* body = new WeightedSplitter(2, 5);
    body->setObjectName(QStringLiteral("body"));
    body->setChildrenCollapsible(false);
    body_layout->addWidget(body);

    table_frame = new QFrame;
    auto* table_layout = new QVBoxLayout(table_frame);
    table_layout->setContentsMargins(0, 0, 0, 0);
    tree = new QTreeView;
    results_model = new ResultsModel(&reviewed_groups, tree);
    results_model->set_your_picks(&scan_review.your_picks());
    results_filter = new ResultsFilter(tree);
    results_filter->setSourceModel(results_model);
    tree->setModel(results_filter);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setItemDelegate(new FixedRowHeightDelegate(tree));
    tree->setFont(style::font(9));
    tree->header()->setFont(style::font(9, true));
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsClickable(true);
    tree_scroll = tree->verticalScrollBar();
    table_layout->addWidget(tree);
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, gui_context(),
                     [this] { if (!selecting_quietly) on_main_select(); });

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
        // How the photo was taken, in one line under its name; shortened to its room.
        // Too long for its room, it loses the camera's name first: the
        // exposure and the time at its end matter more for the decision.
        auto* shooting = new ElidedLabel;
        shooting->set_elide_mode(Qt::ElideLeft);
        shooting_label = shooting;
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

    body->addWidget(table_frame);
    body->addWidget(right);
    // Both panes start from their natural widths (the table's: its group
    // columns); the splitter then shares the rest of the width 2 to 5.
    int table_natural = tree_scroll->sizeHint().width() + 2 * tree->frameWidth();
    for (const TableColumn& column : GROUP_COLUMNS) table_natural += column.width;
    body->set_natural_widths(table_natural, right->sizeHint().width());
    outer->addWidget(body_box, 1);

    // ---- Bottom strip ----
    auto* bottom = new QWidget;
    auto* bottom_layout = new QVBoxLayout(bottom);
    bottom_layout->setContentsMargins(10, 2, 10, 8);
    bottom_layout->setSpacing(0);
    progress = new QProgressBar;
    progress->setRange(0, 100 * PROGRESS_STEPS_PER_PERCENT);
    progress->setValue(0);
    progress->setTextVisible(false);
    bottom_layout->addWidget(progress);
    bottom_layout->addSpacing(4);
    status = new ElidedLabel(QStringLiteral("Choose a photo folder to begin."));
    bottom_layout->addWidget(status);
    outer->addWidget(bottom);

    show_start_up_review_texts();

    // ---- Wiring ----
    QObject* ctx = gui_context();
    QObject::connect(choose_button, &QPushButton::clicked, ctx, [this] { choose_folder(); });
    QObject::connect(scan_button, &QPushButton::clicked, ctx, [this] { scan_folder(); });
    QObject::connect(cancel_button, &QPushButton::clicked, ctx, [this] { cancel_scan(); });
    QObject::connect(copy_button, &QPushButton::clicked, ctx, [this] { copy_files(); });
    QObject::connect(view_mode, &QComboBox::activated, ctx, [this] { populate_main_table(); });
    QObject::connect(filter_var, &QComboBox::activated, ctx, [this] { populate_main_table(); });
    QObject::connect(learning_button, &QPushButton::clicked, ctx, [this] { open_learning_location(); });
    QObject::connect(about_button, &QPushButton::clicked, ctx, [this] { show_about(); });
    QObject::connect(accept_button, &QPushButton::clicked, ctx, [this] { accept_ai_pick(); });
    QObject::connect(use_selected_button, &QPushButton::clicked, ctx, [this] { use_this_instead(); });
    QObject::connect(compare_button, &QPushButton::clicked, ctx, [this] { open_compare(); });
    QObject::connect(next_group_check, &QCheckBox::toggled, ctx,
                     [](bool on) { preferences::set_next_group_after_decision(on); });
    QObject::connect(preview_split, &QSplitter::splitterMoved, ctx,
                     [this] { preferences::set_preview_split(preview_split->sizes()); });
    QObject::connect(profile, &QComboBox::activated, ctx, [this] { on_profile_chosen(); });
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, ctx, [this](int column) { sort_by_column(column); });

    setup_group_table();
    build_shortcuts();
    setup_loupe();
    set_tooltips();
}

void TamselApp::choose_folder() {
    const std::optional<QString> chosen = dialogs.choose_folder(QStringLiteral("Choose photo folder"));
    if (!chosen || chosen->isEmpty()) return;
    folder->setText(*chosen);
    status->setText(QStringLiteral("Ready to scan: ") + *chosen);
}

void TamselApp::show_about() {
    // The libraries' versions follow the fixed text, as --version gives them.
    dialogs.info(QStringLiteral("About Brevant Photo Culling"),
                 QStringLiteral("Brevant Photo Culling\n\nVersion: 1.0.2\n\n"
                                "Brevant photo culling for photographers.\n"
                                "Analyze, group, review, and export recommended images.") +
                     about_libraries_text());
}

void TamselApp::set_why_text(const QString& text) {
    // Read-only for the user; programmatic replacement is always allowed.
    why_text->setPlainText(text);
}

void TamselApp::show_start_up_review_texts() {
    group_header_label->setText(QStringLiteral("Select a group to begin."));
    set_why_text(QStringLiteral("Why Selected will appear here."));
}

void TamselApp::clear_group_review() {
    const auto children = group_inner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        group_grid->removeWidget(child);
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

double TamselApp::progress_value() const {
    return static_cast<double>(progress->value()) / PROGRESS_STEPS_PER_PERCENT;
}

void TamselApp::set_progress(double percent) {
    if (!(percent >= 0.0)) percent = 0.0;  // also catches NaN
    percent = std::min(percent, 100.0);
    progress->setValue(static_cast<int>(std::lround(percent * PROGRESS_STEPS_PER_PERCENT)));
}

}  // namespace cull::app
