#pragma once
// The application object: owns every control of the main window and every
// piece of interface state, for the life of the process.
//
// Thread: everything here runs on the GUI thread, except the scan and copy
// worker bodies, which run on threads of their own, work on copies of their
// inputs and reach this object only by posting calls through `post_box`
// (see post_box.h). Controls are owned by `root` (Qt parent/child); the
// object keeps plain pointers to them. Modal dialogs go through the Dialogs
// interface given to the constructor, which must outlive the object.
//
// The operations are split over one source file per concern:
//   tamsel_app.cpp     window, layout, named styles, folder chooser, About
//   scan.cpp           scan command, worker, progress
//   results_table.cpp  table layouts, table fill, row selection, summaries
//   review_panel.cpp   group review panel
//   image_cache.cpp    display images of the panel (loader in display_images.*),
//                      shooting data, histogram and clipping overlay
//   compare_command.cpp  the compare view (drawn by compare_view.*)
//   decisions.cpp      review decisions and the learning line
//   review_memory.cpp  the reviewer's work restored from the history, and shown
//   navigation.cpp     the window's keys: group, photo and card navigation
//   copy_command.cpp   copy command
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/analyze_folder.h"
#include "app/views/compare_view.h"
#include "app/window/dialogs.h"
#include "app/display/display_images.h"
#include "app/display/display_sources.h"
#include "app/window/review_names.h"
#include "app/panel/image_box_label.h"
#include "app/views/full_view.h"
#include "app/views/loupe.h"
#include "app/views/modal_views.h"
#include "app/display/post_box.h"
#include "app/keys/shortcuts.h"
#include "app/commands/copy_work.h"
#include "app/commands/verdict_command.h"
#include "app/commands/scan_progress.h"
#include "export/copy_recommended.h"
#include "history/learning_store.h"
#include "review/verdict_undo.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QSplitter;
class QTimer;
class QTreeView;
class QWidget;

namespace cull::history {
struct LearningEvent;
class DecisionBook;
}

namespace cull::app {

class HistogramView;
class ResultsModel;
class ResultsFilter;

// Keys of the seven counters, in display order.
inline constexpr const char* STAT_KEYS[7] = {
    "\u2605\u2605\u2605\u2605\u2605 Top Picks", "\u2605\u2605\u2605\u2605 Alternates",
    "Burst Groups", "Stack Groups", "Review", "Rejects", "Total",
};

// The progress bar counts in hundredths of a percent so that fractional
// values (12.5) show; read and write it through progress_value/set_progress.
inline constexpr int PROGRESS_STEPS_PER_PERCENT = 100;

// What the analysis hands the scan worker: the records, and the measurement
// cache's one warning line when the cache had trouble (shown on the status
// line). A plain list of records converts to it, with no warning.
struct ScanAnalysis {
    ScanAnalysis(std::vector<analysis::PhotoResult> found = {}) : results(std::move(found)) {}
    std::vector<analysis::PhotoResult> results;
    std::string cache_warning;
};

// Receives, in scan order, each stretch of records the running analysis
// can no longer change (analysis::SettledCallback). An analysis may send
// none: then the list comes whole at the end.
using SettledFn = analysis::SettledCallback;

// The analysis as the scan worker calls it (analyze_folder by default).
using AnalyzeFn = std::function<ScanAnalysis(
    const std::filesystem::path& folder, const std::string& profile,
    const analysis::ProgressCallback& progress, const analysis::CancelCallback& cancel,
    const SettledFn& settled)>;

// A table row id split at its first "::": ("group::", "G001") or
// ("photo::", path); ("", "") for an id without "::".
std::pair<std::string, std::string> split_row_id(const std::string& id);

// A verdict badge as the end of a card's caption ("" without one).
inline QString verdict_caption_line(const QString& badge) {
    return badge.isEmpty() ? QString() : QStringLiteral("  ") + badge;
}

// analyze_folder, as the window runs it; `pairs` says at each scan's start
// whether RAW+JPEG pairs are one photo.
AnalyzeFn default_analyzer(std::shared_ptr<const std::atomic<bool>> pairs);

// The loupe's full-size decode on a thread of its own.
Loupe::Loader default_loupe_loader();

class TamselApp {
public:
    // Builds the state and the whole window on `root` (an existing top-level
    // widget). `dialogs` must outlive the object.
    TamselApp(QWidget* root, Dialogs& dialogs);
    ~TamselApp();
    TamselApp(const TamselApp&) = delete;
    TamselApp& operator=(const TamselApp&) = delete;

    // ---- Window and layout (tamsel_app.cpp) -------------------------------
    void fit_to_screen();
    void setup_style();
    // The window, built wing by wing: each strip or pane makes its own
    // controls and keeps the pointers below.
    void build_ui();
    QWidget* build_top_strip();
    QWidget* build_counter_strip();
    void build_table_pane();     // table/table_pane.cpp
    QWidget* build_review_panel();  // panel/panel_build.cpp
    QWidget* build_bottom_strip();
    void wire_controls();
    void choose_folder();
    void show_about();
    void set_why_text(const QString& text);
    // Removes every card from the contact sheet. Safe to call from a card's
    // own click handler: the cards are detached now and deleted later.
    void clear_group_review();
    // Every control's tooltip: what it does and, where it has one, its key.
    void set_tooltips();
    // The profile drop-down's choice: after a scan, says that a new scan
    // (F5) applies it.
    void on_profile_chosen();

    // ---- Scan (scan.cpp) ----------------------------------------------------
    void scan_folder();
    void cancel_scan();
    // The cancel callback handed to the analysis; any thread.
    bool scan_cancelled() const;
    // The progress callback handed to the analysis; any thread; only posts.
    void update_status_threadsafe(const std::string& text);
    void update_scan_progress(const QString& text);
    // The same for a text the analysis sent with its step: the bar and the
    // lines still read the text; the time left goes by the step.
    void update_scan_progress(const QString& text, const analysis::ProgressStep& step);
    static QString format_seconds(double seconds);
    // Header and why-text back to their start-up texts, for a scan that ends
    // with nothing on show.
    void show_start_up_review_texts();
    // After a completed scan's table fill: the counter, the texts of an empty
    // scan ("No photos found in …") and the focus on the table.
    void scan_completed(const std::filesystem::path& dir);
    // The scan worker's body: runs the analysis and posts its outcome. Works
    // only on its arguments; `app` is used only inside posted calls.
    // It also reads the decision book from `history_file` and the verdict
    // journal from `verdict_file` (none when empty) and matches them to the
    // new groups and photos, so the GUI thread never waits on them.
    // Settled stretches are posted as they come, tagged with `generation`;
    // `live` says which scan the window is on now, so a scan that was
    // started again does not prepare the whole list twice.
    static void work(std::shared_ptr<PostBox> box, std::shared_ptr<std::atomic<bool>> cancel,
                     AnalyzeFn analyze, std::filesystem::path dir, std::string profile_label,
                     std::filesystem::path history_file, std::filesystem::path verdict_file,
                     std::uint64_t generation, std::shared_ptr<const std::atomic<std::uint64_t>> live,
                     TamselApp* app);
    // A settled stretch of the scan `generation` (dropped when another scan
    // has started or installed since): rows appended without moving the
    // selection, the current row, the scroll position or the photo on show;
    // the first group opened when nothing is on show. `ready` of `total`
    // files are in.
    void append_settled(std::uint64_t generation, ScanReview::Installed stretch, std::size_t ready,
                        std::size_t total);
    // The scan `generation` ended and every record had been appended: the
    // window stays as the stream left it, the scan counts as complete.
    void complete_streamed_scan(std::uint64_t generation, const std::filesystem::path& dir);
    // The scan `generation` was cancelled after `ready` files had settled:
    // the rows stay, reviewable; the copy still refuses.
    void keep_cancelled_rows(std::uint64_t generation);
    // Which scan the window is on: set at each start and by each install.
    std::shared_ptr<std::atomic<std::uint64_t>> scan_generation =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::size_t scan_ready = 0;  // files settled of the running scan
    std::size_t scan_total = 0;
    // The file holding the rest back, once it has taken a few seconds.
    QString scan_waiting_on;
    void show_waiting_on(std::uint64_t generation, const QString& name, std::size_t total);
    // The specified progress line of the status bar, without the count of
    // photos ready in front of it.
    QString scan_progress_line;
    // "Analysing… 312 of 2,000 photos ready to review" (", waiting for
    // big.png" after it while a slow file holds the rest back; "" before
    // any is ready or waited for).
    QString ready_text() const;
    void show_scan_status();

    // ---- Results table (results_table.cpp) ---------------------------------
    static std::vector<GroupRef> build_group_summaries(const std::vector<PhotoRef>& results);
    void setup_group_table();
    void setup_photo_table();
    void populate_main_table();
    // The counters above the table, from the results now in.
    void update_stat_labels();
    void on_main_select();
    // A click on a column heading: sorts by it, or reverses the sort when it
    // is already the sorted column. The model's own row order is the default,
    // and comes back with each change of view.
    void sort_by_column(int column);
    int sort_column = -1;
    // A scan that ended without results (cancelled or failed): the table,
    // counters and panel are emptied, so no row is left that does nothing.
    void clear_results_view();
    // RAW file_path -> the companion the display decodes instead.
    std::map<std::string, std::string> shown_from_companions() const;

    // ---- Group review panel (review_panel.cpp) -----------------------------
    void select_group_by_index(int index);
    void show_group(const GroupRef& group, bool preserve_selection = false);
    void show_photo(const PhotoRef& r, bool update_group = true);
    void select_grid_photo(const PhotoRef& r);
    void rebuild_grid_highlight();
    void add_group_item(const PhotoRef& item, int row, int col);
    std::pair<int, int> rank_in_current_group(const analysis::PhotoResult& photo) const;
    QString human_why(const analysis::PhotoResult& photo) const;
    QString card_summary(const analysis::PhotoResult& photo) const;
    void update_group_counter();
    // "Accept AI Pick", "Use Selected" and each card's "Use This" act on the
    // group on show only, as Return and P do; otherwise they are disabled,
    // their tooltip saying why (decision_blocked_reason, "" when they act).
    void update_decision_buttons();
    QString decision_blocked_reason() const;
    void mark_current_group_reviewed();
    // Scrolls the contact sheet so the selected card shows whole.
    void keep_selected_card_in_view();

    // ---- Display images (image_cache.cpp) -----------------------------------
    // Tells the loader what the panel wants, most wanted first: the shown
    // preview, the shown group's cards, then the neighbouring groups in the
    // direction of travel (two ahead, one behind), which it takes from the
    // group shown before. Never waits for pixels.
    void request_display_images();
    // A loaded image (or failure) arrived: shown if its preview or card is.
    void on_display_image(const DisplayKey& key);
    // The preview label for current_photo: image (with the clipping painted
    // while the overlay is on), placeholder or failure text; with it the
    // shooting data line, the histogram and the clipped shares.
    void show_preview_image();
    void show_preview_facts(const DisplayImages::Entry& entry);
    // The image part of a card: the thumbnail, a placeholder of the box's
    // size, or "[No preview]".
    QWidget* make_card_image(QWidget* card, const PhotoRef& item);
    // Renders for the window's screen: when its device pixel ratio is not
    // the one images are rendered at, the images are rendered again.
    void follow_screen_ratio();
    // J: blown highlights red and blocked shadows blue on the preview and
    // the 100 % view, or back to the plain images.
    void toggle_clipping_overlay();
    bool clipping_overlay = false;

    // ---- Keys and navigation (navigation.cpp) ------------------------------
    // Navigation is selection: each of these sets the table's current row,
    // and the selection handler opens what the row holds.
    void build_shortcuts();
    std::vector<Shortcut> shortcut_table();
    // Where the keys act now: the view laid on top, else the table's view.
    View current_view() const;
    // The group the decision keys act on: the panel's group while the
    // table's selected row is one of its rows (in the photo view, while the
    // photo on show is of it too); else null.
    GroupRef group_on_show() const;
    void go_to_group(int step);            // Page Down / Page Up
    void go_to_photo(int step);            // Right / Left
    void select_card(int position);        // Alt+1 ... Alt+9, from 0
    void go_to_next_unreviewed();          // N
    void show_key_list();                  // ? / F1
    // ---- The reviewer's verdicts (keys/verdict_keys.cpp) ---------------------
    std::vector<Shortcut> verdict_shortcuts();
    // The photos a verdict key acts on in the view on top: the selected rows
    // of the photo view, the card on show of the group view, the photo of
    // the 100 % and full-window views, the active side of compare. Empty
    // when nothing is on show.
    std::vector<PhotoRef> verdict_targets() const;
    // Applies `edit` to the targets; `advance` then moves to the next photo.
    void give_verdict(const VerdictEdit& edit, bool advance);
    void give_verdict_to(const std::vector<PhotoRef>& targets, const VerdictEdit& edit, bool advance);
    // A colour key: on for every target, or off when all have it already.
    void give_label(history::ColorLabel label, bool advance);
    void pick_key(bool advance);       // P / Shift+P
    void accept_key();                 // Return: Accept AI Pick, flagged a pick
    void undo_verdict(bool redo);      // Ctrl+Z / Ctrl+Shift+Z
    void show_verdict_outcome(const VerdictCommand::Outcome& outcome);
    // One verdict step (a key's, an undo's), its outcome shown; then, when
    // the filter took the rows on show out of the photo view, the row now in
    // their place is on show (follow_filtered_table). True when that moved.
    bool run_verdict_step(const std::function<VerdictCommand::Outcome(VerdictCommand&)>& step);
    // The photo view's row on show (the photo on show's, else the first
    // selected); -1 in the group view or with no row selected.
    int photo_table_spot() const;
    // After a verdict: with no row left selected, row `spot` (the last row
    // when fewer are left) is made current, selected and shown; with no row
    // left, nothing is shown. True when it moved.
    bool follow_filtered_table(int spot);
    // The photo view's row made current and selected, its photo on show
    // (a grouped photo too, rather than its group's AI pick).
    void show_table_row(int row);
    // Nothing on show: the preview, the cards and the views over them emptied.
    void show_no_photo();
    // The 100 % view, when open, shows the photo on show (closes without one).
    void loupe_follows_photo();
    // Shift with a verdict key: the next photo where the key was pressed (at
    // 100 % the next in the table's order, in compare the next frame on the
    // side with the bar).
    void advance_after_verdict();
    // The next (1) or previous (-1) photo in the table's order: the next
    // row of the photo view; in the group view the next frame of the group,
    // then the first of the next group.
    void step_in_table_order(int step);
    void go_to_next_unflagged();       // Shift+N
    void switch_compare_side();        // Tab in compare
    // What the window repaints when photos' verdicts changed: once per step.
    void on_verdicts_changed(const std::vector<std::string>& file_paths);
    // The group view keeps the row of the group on show under a verdict
    // filter (ResultsFilter::keep_group).
    void keep_group_on_show();
    void update_verdict_counter();
    // "✔ ★★★ Green" for the photo ("" without a verdict).
    QString verdict_badge(const PhotoRef& photo) const;
    // The badges under a photo's name: "RAW+JPEG" for a pair, its verdict.
    QString photo_badge(const PhotoRef& photo) const;
    // The line under the preview: the file name and its verdict.
    void show_preview_caption();
    review::VerdictUndo verdict_undo;
    bool verdict_error_shown = false;  // the journal's failure was said in a box
    int compare_side = 0;              // the side of compare the verdict keys act on

    // The next unreviewed group after a recorded decision, when asked for.
    void after_decision();
    // Group id of each row in the table's current order and filter.
    std::vector<std::string> table_row_groups() const;
    // The table row now current (-1 for none), and making a row current.
    int current_table_row() const;
    void select_table_row(int row);
    // The table row of a group (its first row in the photo view), -1 for none.
    int table_row_of_group(const std::string& group_id) const;

    // ---- Decisions and learning line (decisions.cpp) ------------------------
    // Reads the history's counts and shows them on the learning line.
    void refresh_learning_status();
    // A record just appended: the known counts grow by it, without reading
    // the history again.
    void count_decision(const history::LearningEvent& event);
    void show_learning_counts(const std::string& error);
    QString learning_total_text() const;
    std::optional<history::LearningStats> learning_counts;  // unknown when unread
    void accept_ai_pick();
    void use_this_instead(const PhotoRef& chosen = nullptr);
    void open_learning_location();
    history::LearningEvent learning_event(const std::string& action,
                                          const analysis::PhotoResult& ai_pick,
                                          const analysis::PhotoResult& user_pick) const;

    // ---- The reviewer's work kept (review_memory.cpp) ----------------------
    // A decision just written to the history: into the scan review, which
    // shows it as the group's reviewer's pick when it is for a group of this
    // scan with the same AI pick.
    void remember_decision(const history::LearningEvent& event);
    // What the window redraws when the scan review tells it of a change.
    void on_review_changed(ScanReview::Change change, const std::string& group_id);
    // Re-labels the group on show after its reviewer's pick changed: the
    // header, the captions and the card styles. The cards themselves, and
    // the focus, stay.
    void refresh_your_pick_badges();
    // Puts the folder of the last scan back into the folder field at
    // start-up, without scanning it.
    void restore_last_folder();

    // ---- Copy command (copy_command.cpp) ------------------------------------
    void copy_files();
    // The worker's report of an export, on the GUI thread.
    void copy_done(const CopyReport& report);
    // The continuous progress animation while exports run: started by each
    // confirmed copy, stopped by the last post of the last running one, which
    // leaves the bar at 100 when its export succeeded and at 0 when it failed.
    void start_copy_animation();
    void stop_copy_animation(bool copied);
    QTimer* copy_animation = nullptr;  // created on the first copy
    int copies_running = 0;

    // ---- Views over the panel (loupe_command.cpp) ------------------------------
    // Binds the preview's double-click to open_loupe.
    void setup_loupe();
    void toggle_loupe();               // Z
    void pan_loupe(int arrow);         // Left, Right, Up, Down at 100 %
    // F: the photo on show fitted to the whole window, or back.
    void toggle_full_view();
    // The full-window view, if open, shows current_photo as the panel does.
    void update_full_view();
    void update_full_view_strip();  // its neighbours only
    // `photo` and up to `radius` photos either side of it in the table's
    // order, for the full window's strip.
    std::vector<PhotoRef> photos_around(const PhotoRef& photo, int radius) const;
    static constexpr int FULL_VIEW_NEIGHBOURS = 3;
    QPointer<FullView> full_view;
    // Opens the loupe on current_photo, centred on the photo pixel under
    // `preview_point` (in the preview box's coordinates), or on the photo's
    // centre. Nothing without a photo on show or while a loupe is open.
    void open_loupe(std::optional<QPointF> preview_point);
    QPointer<Loupe> loupe;     // the open loupe, if any
    Loupe::Loader loupe_loader;  // full-size decode off the GUI thread; tests replace it

    // ---- Compare (compare_command.cpp) -------------------------------------
    // C: the photo in the preview beside the group's AI pick (or, when it is
    // the AI pick, the frame after it). Nothing without a group of two or
    // more photos that holds the photo on show, or while a loupe is open.
    void open_compare();
    void close_compare();
    // Keeps the right-hand frame a member of the group on show other than
    // the left one; closes the view when there is none. False when closed.
    bool settle_compare();
    // Hands the view both halves as the cache has them now.
    void update_compare();
    CompareView::Half compare_half(const PhotoRef& photo);
    // The compare frames to load first: both halves, then the frames Right
    // and Left would show next.
    std::vector<DisplayKey> compare_wanted();
    void toggle_compare();       // C
    void toggle_compare_zoom();  // Z in compare
    // An arrow in compare (0 Left, 1 Right, 2 Up, 3 Down): Right / Left step
    // the right-hand frame; at 100 % every arrow moves both frames.
    void compare_arrow(int arrow);
    // Shift with a verdict key in compare: the next frame of the group on
    // the side with the bar, passing over the other side's; at the end of
    // the group the frame stays.
    void compare_advance();
    QPointer<CompareView> compare;  // the open compare view, if any
    PhotoRef compare_right;         // its right-hand frame

    // ---- Helpers over controls ----------------------------------------------
    double progress_value() const;       // 0..100, with a fraction
    void set_progress(double percent);   // clamped to 0..100
    // Context object for posted calls and one-shot timers; dies with this object.
    QObject* gui_context() const { return gui_context_.get(); }

    // ---- State fields, in creation order -----------------------------------
    QWidget* root;
    // Text variables: each is the control that shows it (see build_ui).
    QLineEdit* folder = nullptr;
    QComboBox* profile = nullptr;
    QComboBox* view_mode = nullptr;
    QComboBox* filter_var = nullptr;
    QLabel* status = nullptr;
    QLabel* learning_status = nullptr;
    QLabel* feedback_status = nullptr;

    // The review of the last scan: its results, groups, decisions and what is
    // on show. Every change goes through its operations.
    ScanReview scan_review;
    // The names the window's state goes by, bound read-only to scan_review.
    const std::vector<PhotoRef>& results = scan_review.results();
    const std::vector<GroupRef>& group_summaries = scan_review.groups();
    const GroupRef& current_group = scan_review.current_group();
    const PhotoRef& current_photo = scan_review.current_photo();
    const PhotoRef& ai_pick_for_group = scan_review.ai_pick_for_group();
    const std::set<std::string>& reviewed_groups = scan_review.reviewed();
    const int& current_group_index = scan_review.current_group_index_ref();
    // Thumbnails and previews, loaded off the GUI thread into one bounded
    // cache; emptied at each scan start.
    std::unique_ptr<DisplayImages> display_images;
    // A pair's companion shown in place of its RAW (read by the display threads).
    std::shared_ptr<DisplaySources> display_sources = std::make_shared<DisplaySources>();
    // The "RAW+JPEG as one photo" choice, read by the analysis at each scan.
    std::shared_ptr<std::atomic<bool>> pair_raw_jpeg;
    QCheckBox* pairs_check = nullptr;
    int last_shown_group = -1;   // position in group_summaries, -1 for none
    bool travel_forward = true;  // the user last moved down the table
    QPixmap preview_img;
    // Shared with the scan workers, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> cancel_scan_requested;
    std::optional<double> scan_start_time;  // wall clock, seconds
    // Width of the analysis's worker pool, which the progress estimate
    // needs: that many photos are in hand when a "Reading" text arrives.
    int scan_workers = 1;
    ScanPace scan_pace;  // the latest scan's pace, for the time left
    // Set while the window itself moves the table's selection to a group it
    // opens anyway, so the selection handler does not open it a second time.
    bool selecting_quietly = false;

    // ---- Controls kept by build_ui ------------------------------------------
    QPushButton* cancel_button = nullptr;
    std::map<QString, QLabel*> stat_labels;
    QLabel* verdict_counter_label = nullptr;  // "Picked n · Rejected m · Unflagged k"
    QFrame* table_frame = nullptr;
    std::vector<std::string> columns_groups = {"group", "type", "count", "best", "confidence",
                                               "your_pick", "verdict"};
    std::vector<std::string> columns_photos = {"category", "confidence",     "group", "file", "verdict",
                                               "recommendation", "why", "technical"};
    QTreeView* tree = nullptr;
    ResultsModel* results_model = nullptr;    // every row of the view
    ResultsFilter* results_filter = nullptr;  // the rows the filter lets through; the tree's model
    QScrollBar* tree_scroll = nullptr;        // the table's own vertical scrollbar
    QLabel* group_header_label = nullptr;
    ImageBoxLabel* preview_canvas = nullptr;  // scales its image to its pane
    QLabel* preview_name_label = nullptr;     // the file name of the photo in the preview
    QSplitter* preview_split = nullptr;       // preview above, contact sheet below
    ElidedLabel* shooting_label = nullptr;    // the shooting data, under the preview
    HistogramView* histogram_view = nullptr;  // the preview's histogram
    QLabel* clipping_label = nullptr;         // "Clipped: 2.4 % highlights, 0.1 % shadows"
    QPlainTextEdit* why_text = nullptr;
    QLabel* group_counter_label = nullptr;
    QScrollArea* group_canvas = nullptr;
    QScrollBar* group_scroll = nullptr;       // the contact sheet's vertical scrollbar
    QWidget* group_inner = nullptr;           // the scroll area's widget; spans its width
    QGridLayout* group_grid = nullptr;        // layout of group_inner, for the cards
    QProgressBar* progress = nullptr;

    // Buttons not named above, kept so that tests can press them.
    QPushButton* choose_button = nullptr;
    QPushButton* scan_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* learning_button = nullptr;
    QPushButton* about_button = nullptr;
    QPushButton* accept_button = nullptr;
    QPushButton* use_selected_button = nullptr;
    QPushButton* compare_button = nullptr;
    QCheckBox* next_group_check = nullptr;    // "Next group after a decision"

    // The window's keys, and the views laid over the panel (both owned by
    // the GUI context, so they go with this object).
    KeyRouter* keys = nullptr;
    ModalViews* modal_views = nullptr;
    // Where the focus was when the latest scan started: a completed scan
    // puts it on the table unless the user moved it meanwhile.
    QPointer<QWidget> focus_at_scan_start;

    // Column ids of the layout now on the table.
    std::vector<std::string> shown_columns;

    // The analysis the scan worker runs; tests replace it.
    AnalyzeFn analyzer;

    Dialogs& dialogs;
    // Worker -> GUI thread hand-over; closed on destruction.
    std::shared_ptr<PostBox> post_box;

private:
    std::unique_ptr<QObject> gui_context_;
};

}  // namespace cull::app
