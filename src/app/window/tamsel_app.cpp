// Construction of the main window: size, named styles, layout, and the small
// operations on the controls built here.
#include "app/window/tamsel_app.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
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

// A horizontal split pane whose panes share any change of its width in the
// ratio of their weights (2 to 5 here), also after the user dragged the divider.
class WeightedSplitter : public QSplitter {
public:
    // The weights count only relative to each other: 2 and 5 give the left pane two sevenths of a
    // change.
    WeightedSplitter(int left_weight, int right_weight)
        : QSplitter(Qt::Horizontal), left_(left_weight), right_(right_weight) {}

    // The panes' widths before any sharing; applied at the first real size.
    void set_natural_widths(int left, int right) { natural_ = {left, right}; }

protected:
    // Lets QSplitter lay out the panes first, then replaces its result: the change in total width
    // is shared by weight and added to the widths from before. Growing by 700 at 2 to 5 adds 200
    // on the left and 500 on the right, so a dragged divider keeps its offset.
    void resizeEvent(QResizeEvent* event) override {
        QList<int> before = sizes();
        QSplitter::resizeEvent(event);
        bool first = false;
        // The natural widths stand in for the old sizes once, at the first resize with a real
        // width, and are then cleared so that later resizes start from the actual panes.
        if (!natural_.isEmpty() && event->size().width() > 0) {
            before = natural_;
            natural_.clear();
            first = true;
        }
        // Without two panes that already have some width there is nothing to share from.
        if (before.size() != 2 || before[0] + before[1] <= 0) return;
        const QList<int> now = sizes();
        const int delta = (now[0] + now[1]) - (before[0] + before[1]);
        if (delta == 0) return;
        int to_left = static_cast<int>(std::lround(delta * double(left_) / (left_ + right_)));
        if (first && delta < 0) {
            // Too narrow for both natural widths: the review panel keeps the
            // room its preview asks for while the table, which scrolls
            // sideways, gives way down to its minimum; only then the panel.
            const int left_spare = std::max(0, before[0] - widget(0)->minimumSizeHint().width());
            // With natural widths 500 and 800, a left minimum of 350 and 1100 to fill, delta is
            // -200 but the table can spare only 150. It ends at 350 and the panel at 750.
            to_left = std::max(delta, -left_spare);
        }
        // The right pane gets the remainder rather than a rounded share of its own, so the two
        // always add up to the new total.
        setSizes({before[0] + to_left, before[1] + delta - to_left});
    }

private:
    int left_;
    int right_;
    QList<int> natural_;
};

// The button is created without a parent; it gets one when the layout it joins belongs to a
// widget.
QPushButton* add_button(QBoxLayout* layout, const QString& text) {
    auto* button = new QPushButton(text);
    layout->addSpacing(3);
    layout->addWidget(button);
    layout->addSpacing(3);
    return button;
}

// Shows `shown` only while `watched` is at least `least_height` tall: a line
// that is nice to have gives its height to the photo on a short screen.
class ShowWhenTall : public QObject {
public:
    // Being a child of `shown`, the filter is deleted together with it, and the caller need not
    // keep the pointer.
    ShowWhenTall(QWidget* watched, QWidget* shown, int least_height)
        : QObject(shown), watched_(watched), shown_(shown), least_(least_height) {
        // The filter only reacts to later resizes, so the present height is applied once by hand.
        watched_->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched_ && event->type() == QEvent::Resize) apply();
        // False lets the event travel on to the watched widget, which still has to handle its own
        // resize.
        return false;
    }

private:
    void apply() { shown_->setVisible(watched_->height() >= least_); }
    QWidget* watched_;
    QWidget* shown_;
    int least_;
};

// The window height from which the subtitle has its own line.
constexpr int SUBTITLE_LEAST_WINDOW_HEIGHT = 900;
// The progress bar's width beside the status line.
constexpr int PROGRESS_WIDTH = 240;

// A string_view need not end in a null character, so the length is passed along.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Sets up what the controls depend on before build_ui() creates them, and refreshes the texts and
// the folder field after it. The post box is tied to gui_context_, which therefore has to exist
// first.
TamselApp::TamselApp(QWidget* root_window, Dialogs& dialog_box)
    : root(root_window),
      cancel_scan_requested(std::make_shared<std::atomic<bool>>(false)),
      dialogs(dialog_box),
      gui_context_(std::make_unique<QObject>()) {
    post_box = std::make_shared<PostBox>(gui_context_.get());
    display_images = std::make_unique<DisplayImages>();
    display_images->on_arrived([this](const DisplayKey& key) { on_display_image(key); });
    // The renderer captures its own copy of display_sources instead of `this`, so a render still
    // running when the window object goes does not reach into it.
    display_images->set_renderer([sources = display_sources](const DisplayKey& key) {
        return DisplayImages::default_render(sources->shown_key(key));
    });
    // Loaded before the analyzer and the check box are made: the analyzer is handed this shared
    // flag, and build_top_strip() takes the box's first state from it.
    pair_raw_jpeg = std::make_shared<std::atomic<bool>>(preferences::pair_raw_jpeg());
    analyzer = default_analyzer(pair_raw_jpeg);
    scan_workers = workers::TaskPool::resolve_jobs(analysis::AnalyzeOptions{}.jobs);
    root->setWindowTitle(QStringLiteral("Brevant Photo Culling"));
    fit_to_screen();
    setup_style();
    build_ui();
    // Registered after build_ui(), so that no change of the review is reported here before the
    // controls exist.
    scan_review.add_listener(
        [this](ScanReview::Change change, const std::string& group_id) { on_review_changed(change, group_id); });
    update_decision_buttons();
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

// Without any screen to ask, 1920 by 1080 is assumed.
void TamselApp::fit_to_screen() {
    QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1920, 1080);
    // The app:: is needed: inside the class the plain name finds this member function, which takes
    // no arguments.
    const WindowGeometry g = app::fit_to_screen(size.width(), size.height());
    root->resize(g.width, g.height);
    root->move(g.x, g.y);
    // Qt enlarges a window that is below its new minimum, so this limit wins over a smaller size
    // from `g`.
    root->setMinimumSize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
}

// The Fusion style holds for the whole application, which takes ownership of it. The style sheet
// reaches only the root window and its descendants.
void TamselApp::setup_style() {
    // Fusion is Qt's flat theme; without it the platform default stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    root->setStyleSheet(style::window_style_sheet());
}

// Builds the strips and panes from top to bottom, then wires them. The builders fill in the member
// pointers that wire_controls() and the later steps dereference, so those calls have to stay
// behind them.
void TamselApp::build_ui() {
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    outer->addWidget(build_top_strip());
    outer->addWidget(build_counter_strip());

    // The split pane: results table | review panel.
    auto* body_box = new QWidget;
    auto* body_layout = new QVBoxLayout(body_box);
    body_layout->setContentsMargins(10, 2, 10, 2);
    auto* body = new WeightedSplitter(2, 5);
    body->setObjectName(QStringLiteral("body"));
    // The divider stops at a pane's minimum width instead of folding the pane away.
    body->setChildrenCollapsible(false);
    body_layout->addWidget(body);

    // Returns nothing: the pane is picked up below through table_frame, and its tree and scroll
    // bar through their own members.
    build_table_pane();
    QWidget* right = build_review_panel();
    body->addWidget(table_frame);
    body->addWidget(right);
    // Both panes start from their natural widths (the table's: its group
    // columns; the panel's: its preview's goal beside the why-text); the
    // splitter then shares the rest of the width 2 to 5.
    int table_natural = tree_scroll->sizeHint().width() + 2 * tree->frameWidth();
    // The width at which all group columns show without scrolling sideways, on top of the scroll
    // bar and both frame edges added above.
    for (const TableColumn& column : GROUP_COLUMNS) table_natural += column.width;
    const int sheet_natural = sheet_natural_width(group_inner, group_scroll->sizeHint().width(),
                                                  group_canvas->frameWidth());
    // The wider of the panel's own wish and the contact sheet's need, so that neither is cut at
    // the start.
    body->set_natural_widths(table_natural, std::max(right->sizeHint().width(), sheet_natural));
    // The only stretch in the column: extra window height goes to the split pane, while the strips
    // keep theirs.
    outer->addWidget(body_box, 1);

    outer->addWidget(build_bottom_strip());

    show_start_up_review_texts();
    wire_controls();
    setup_group_table();
    build_shortcuts();
    setup_loupe();
    set_tooltips();
}

// Returns a widget without a parent; build_ui() hands it over by adding it to the window's layout.
QWidget* TamselApp::build_top_strip() {
    // Title with the folder row, the subtitle on a tall window, options row,
    // status row: the photo below gets the height.
    auto* top = new QWidget;
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(10, 4, 10, 2);
    top_layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Brevant Photo Culling"));
    style::apply(title, style::TITLE);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    folder = new QLineEdit;
    row->addWidget(folder, 1);
    row->addSpacing(6);
    choose_button = add_button(row, QStringLiteral("Choose Folder"));
    scan_button = add_button(row, QStringLiteral("Scan Folder"));
    style::apply(scan_button, style::PRIMARY);
    cancel_button = add_button(row, QStringLiteral("Cancel Scan"));
    // Disabled from the start, as no scan is running yet.
    cancel_button->setEnabled(false);
    copy_button = add_button(row, QStringLiteral("Copy Recommended Files"));
    top_layout->addLayout(row);
    auto* subtitle = new QLabel(QStringLiteral(
        "Fast group review for RAW/JPG culling. Pick the winner, record learning, move to the next group."));
    style::apply(subtitle, style::SUBTITLE);
    top_layout->addWidget(subtitle, 0, Qt::AlignLeft);
    // Has to follow addWidget(): the filter may show the subtitle at once, and without a parent it
    // would pop up as a window of its own. The root already has its size from fit_to_screen(), so
    // the first decision uses the real height.
    new ShowWhenTall(root, subtitle, SUBTITLE_LEAST_WINDOW_HEIGHT);

    top_layout->addSpacing(3);
    auto* options = new QHBoxLayout;
    options->setSpacing(0);
    // Adds a label and a combo box to the options row. The width follows `chars` rather than the
    // entries, so a long entry cannot widen the row.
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
    // The list order is the order in the box: "All" first, then six categories, then the verdict
    // filters.
    QStringList filters{QStringLiteral("All")};
    for (auto label : {analysis::category::TOP_PICKS, analysis::category::ALTERNATES,
                       analysis::category::BURST_GROUPS, analysis::category::STACK_GROUPS,
                       analysis::category::REVIEW, analysis::category::REJECTS})
        filters << qs(label);
    for (std::string_view label : VERDICT_FILTERS) filters << qs(label);
    filter_var = add_combo(QStringLiteral("Filter:"), 22, filters);
    options->addSpacing(12);
    pairs_check = new QCheckBox(QStringLiteral("RAW+JPEG as one photo"));
    // Set before wire_controls() connects `toggled`, so taking over the stored choice neither
    // saves it again nor changes the status line.
    pairs_check->setChecked(pair_raw_jpeg->load());
    options->addWidget(pairs_check);
    options->addStretch(1);
    learning_button = new QPushButton(QStringLiteral("Open Learning Folder"));
    options->addWidget(learning_button);
    options->addSpacing(6);
    about_button = new QPushButton(QStringLiteral("About"));
    options->addWidget(about_button);
    top_layout->addLayout(options);

    top_layout->addSpacing(2);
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
    return top;
}

// Creates one counter per entry of STAT_KEYS, all starting at 0, and files each label in
// stat_labels under its key, where later updates can find it.
QWidget* TamselApp::build_counter_strip() {
    auto* stats = new QWidget;
    auto* stats_layout = new QHBoxLayout(stats);
    stats_layout->setContentsMargins(10, 0, 10, 2);
    stats_layout->setSpacing(0);
    for (const char* key : STAT_KEYS) {
        const QString k = QString::fromUtf8(key);
        auto* label = new QLabel(k + QStringLiteral(": 0"));
        style::apply(label, style::STAT);
        label->setContentsMargins(0, 0, 0, 2);
        stats_layout->addWidget(label);
        stats_layout->addSpacing(15);
        stat_labels[k] = label;
    }
    // Pushes the verdict counter to the right edge, away from the scan's counters.
    stats_layout->addStretch(1);
    verdict_counter_label = new QLabel;
    style::apply(verdict_counter_label, style::STAT);
    verdict_counter_label->setContentsMargins(0, 0, 0, 2);
    stats_layout->addWidget(verdict_counter_label);
    // Comes after the label is created, since this call supplies its first text.
    update_verdict_counter();
    return stats;
}

QWidget* TamselApp::build_bottom_strip() {
    // The status line with the progress bar beside it, on one line.
    auto* bottom = new QWidget;
    auto* bottom_layout = new QHBoxLayout(bottom);
    bottom_layout->setContentsMargins(10, 2, 10, 4);
    bottom_layout->setSpacing(0);
    status = new ElidedLabel(QStringLiteral("Choose a photo folder to begin."));
    bottom_layout->addWidget(status, 1);
    bottom_layout->addSpacing(12);
    progress = new QProgressBar;
    // The bar counts in fractions of a percent, so that slow progress still moves it. With 10
    // steps per percent the range would be 0 to 1000.
    progress->setRange(0, 100 * PROGRESS_STEPS_PER_PERCENT);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedWidth(PROGRESS_WIDTH);
    bottom_layout->addWidget(progress, 0, Qt::AlignVCenter);
    return bottom;
}

// Every connection names `ctx` as its context object, and Qt cuts them when that object is
// destroyed. The controls belong to the window and may outlive this object; without the context
// their signals would still call lambdas holding a dead `this`.
void TamselApp::wire_controls() {
    QObject* ctx = gui_context();
    QObject::connect(choose_button, &QPushButton::clicked, ctx, [this] { choose_folder(); });
    QObject::connect(scan_button, &QPushButton::clicked, ctx, [this] { scan_folder(); });
    QObject::connect(cancel_button, &QPushButton::clicked, ctx, [this] { cancel_scan(); });
    QObject::connect(copy_button, &QPushButton::clicked, ctx, [this] { copy_files(); });
    // `activated` fires for a choice by the user, not when code sets the index, so code may change
    // the combo box without refilling the table.
    QObject::connect(view_mode, &QComboBox::activated, ctx, [this] { populate_main_table(); });
    QObject::connect(pairs_check, &QCheckBox::toggled, ctx, [this](bool on) {
        // The analyzer was given this same flag at construction. It is atomic because a scan may
        // read it on a worker thread while the user clicks.
        pair_raw_jpeg->store(on);
        preferences::set_pair_raw_jpeg(on);
        // Results on show keep the pairing they were scanned with, hence the hint; without results
        // there is nothing to redo.
        if (!results.empty()) status->setText(QStringLiteral("A new scan (F5) applies the RAW+JPEG choice."));
    });
    QObject::connect(filter_var, &QComboBox::activated, ctx, [this] { populate_main_table(); });
    QObject::connect(learning_button, &QPushButton::clicked, ctx, [this] { open_learning_location(); });
    QObject::connect(about_button, &QPushButton::clicked, ctx, [this] { show_about(); });
    QObject::connect(accept_button, &QPushButton::clicked, ctx, [this] { accept_ai_pick(); });
    QObject::connect(use_selected_button, &QPushButton::clicked, ctx, [this] { use_this_instead(); });
    QObject::connect(compare_button, &QPushButton::clicked, ctx, [this] { open_compare(); });
    QObject::connect(next_group_check, &QCheckBox::toggled, ctx,
                     [](bool on) { preferences::set_next_group_after_decision(on); });
    // Sent when the divider is moved, not for setSizes(), so sizes set by code are not saved as
    // the user's choice.
    QObject::connect(preview_split, &QSplitter::splitterMoved, ctx,
                     [this] { preferences::set_preview_split(preview_split->sizes()); });
    QObject::connect(profile, &QComboBox::activated, ctx, [this] { on_profile_chosen(); });
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, ctx, [this](int column) { sort_by_column(column); });
}

void TamselApp::choose_folder() {
    const std::optional<QString> chosen = dialogs.choose_folder(QStringLiteral("Choose photo folder"));
    // A cancelled chooser leaves the folder field and the status line as they were.
    if (!chosen || chosen->isEmpty()) return;
    // Only fills in the field; the scan waits for its own command.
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

// Placeholder texts for a panel without a group; build_ui() calls this once the panel's labels
// exist.
void TamselApp::show_start_up_review_texts() {
    group_header_label->setText(QStringLiteral("Select a group to begin."));
    set_why_text(QStringLiteral("Why Selected will appear here."));
}

// Empties the contact sheet at once but deletes the cards later. They are detached first, so a
// sheet filled right afterwards does not meet the old ones in its grid or among its children.
void TamselApp::clear_group_review() {
    // Only direct children are taken, since each one brings its own descendants along. The list is
    // a snapshot, so detaching widgets inside the loop does not disturb it.
    const auto children = group_inner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        group_grid->removeWidget(child);
        // Hidden before it loses its parent, because a parentless widget counts as a window of its
        // own.
        child->hide();
        child->setParent(nullptr);
        // Deletion waits for the event loop, so a card whose own signal led here still exists when
        // its handler returns.
        child->deleteLater();
    }
}

// The inverse of set_progress(), exact to one step of the bar.
double TamselApp::progress_value() const {
    return static_cast<double>(progress->value()) / PROGRESS_STEPS_PER_PERCENT;
}

// Clamps to 0 through 100 and rounds to the nearest step: 150 becomes 100 and -3 becomes 0. At 10
// steps per percent, 42.26 would be stored as 423 and read back as 42.3.
void TamselApp::set_progress(double percent) {
    // Written as a negated comparison because every comparison with NaN is false; `percent < 0.0`
    // would let it through to lround(), whose result is then unspecified.
    if (!(percent >= 0.0)) percent = 0.0;  // also catches NaN
    percent = std::min(percent, 100.0);
    progress->setValue(static_cast<int>(std::lround(percent * PROGRESS_STEPS_PER_PERCENT)));
}

}  // namespace cull::app
