#pragma once
// The results table as a model: one row per group summary or per photo
// record, with the two column layouts, and a filter proxy whose row filter is
// the category filter of the "Filter:" drop-down.
//
// A row holds its record (not a copy) and the record's position in the list
// it was filled from, so a selected row leads straight to its record, and a
// row left over from an earlier scan can be told apart. The reviewed marks
// and the reviewer's picks are read from a set and a map owned by the
// window; `reviewed_changed` repaints the rows of one group only. A group
// row shows the reviewer's pick in "Your Pick" (bold where it overrules the
// AI pick); a photo row that is its group's reviewer pick has a bold name.
//
// GUI thread only.
#include <QAbstractTableModel>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <functional>
#include <string_view>
#include <map>
#include <unordered_map>
#include <set>
#include <string>
#include <vector>

#include "app/window/review_names.h"

namespace cull::app {

// Row ids, as the table reports them in ROW_ID_ROLE of column 0 (raw bytes,
// so a path that is not valid UTF-8 still leads back to its record).
inline constexpr int ROW_ID_ROLE = Qt::UserRole;
// What a click on a column heading sorts by: a number where the column
// holds a count, a confidence, a category or scores, else the cell's text.
inline constexpr int SORT_ROLE = Qt::UserRole + 1;
inline constexpr std::string_view GROUP_PREFIX = "group::";
inline constexpr std::string_view PHOTO_PREFIX = "photo::";

struct TableColumn {
    const char* id;
    const char* heading;
    int width;
    Qt::Alignment alignment;
};

inline constexpr TableColumn GROUP_COLUMNS[] = {
    {"group", "Group", 58, Qt::AlignCenter},
    {"type", "Type", 105, Qt::AlignLeft | Qt::AlignVCenter},
    {"count", "#", 44, Qt::AlignCenter},
    {"best", "AI Pick", 145, Qt::AlignLeft | Qt::AlignVCenter},
    {"confidence", "Conf.", 70, Qt::AlignCenter},
    {"your_pick", "Your Pick", 120, Qt::AlignLeft | Qt::AlignVCenter},
    {"verdict", "Verdict", 92, Qt::AlignCenter},
};

inline constexpr TableColumn PHOTO_COLUMNS[] = {
    {"category", "Category", 135, Qt::AlignLeft | Qt::AlignVCenter},
    {"confidence", "Confidence", 82, Qt::AlignCenter},
    {"group", "Group", 58, Qt::AlignCenter},
    {"file", "File", 175, Qt::AlignLeft | Qt::AlignVCenter},
    {"verdict", "Verdict", 92, Qt::AlignCenter},
    {"recommendation", "Recommendation", 130, Qt::AlignLeft | Qt::AlignVCenter},
    {"why", "Why Selected", 330, Qt::AlignLeft | Qt::AlignVCenter},
    {"technical", "Technical Details", 210, Qt::AlignLeft | Qt::AlignVCenter},
};

// The companion of a RAW record by its file_path (null: none).
using CompanionLookup = std::function<PhotoRef(const std::string& raw_path)>;

// A RAW+JPEG pair's badge: "RAW+JPEG" (or "RAW+HEIF"); "" without a companion.
QString pair_badge(const PhotoRef& companion);

// The reviewer's verdict of a photo by file_path (null: none); owned by the
// scan review.
using VerdictLookup = std::function<const ScanReview::PhotoVerdict*(const std::string& file_path)>;

// The filter drop-down's entries for the reviewer's verdicts, after the six
// categories.
inline constexpr std::string_view FILTER_PICKED = "Picked";
inline constexpr std::string_view FILTER_REJECTED = "Rejected";
inline constexpr std::string_view FILTER_UNFLAGGED = "Unflagged";
inline constexpr std::string_view FILTER_RATED_3 = "Rated 3+";
inline constexpr std::string_view VERDICT_FILTERS[] = {FILTER_PICKED, FILTER_REJECTED, FILTER_UNFLAGGED,
                                                       FILTER_RATED_3};

// Whether a photo's verdict passes a verdict filter; true for any other filter.
bool verdict_passes(const ScanReview::PhotoVerdict* verdict, const std::string& filter);
// Whether a group row passes the filter value `filter` ("All", a category
// label or a verdict filter, which any of its photos may meet).
bool group_passes(const GroupSummary& g, const std::string& filter, const VerdictLookup& verdicts = {});
// Whether a photo row passes it: its own category counts, not its group's type.
bool photo_passes(const analysis::PhotoResult& r, const std::string& filter, const VerdictLookup& verdicts = {});
// The verdict cell of a group row: how many of its photos are picked and
// rejected ("✔ 2  ✖ 1"), empty when none is.
QString group_verdict_text(const GroupSummary& g, const VerdictLookup& verdicts);
// The verdict cell of a photo row ("✔ ★★★ Green", "… (unsaved)").
QString photo_verdict_text(const ScanReview::PhotoVerdict* verdict);
// The photo view's order, as positions in `results`: category rank, then
// group id, then file name, stably.
std::vector<std::size_t> photos_in_table_order(const std::vector<PhotoRef>& results);
// That order's comparison of two records.
bool comes_before_in_table(const analysis::PhotoResult& a, const analysis::PhotoResult& b);
// "Score {overall} | Sharp {sharpness} | Exp {exposure} | Noise {noise}".
QString technical_text(const analysis::PhotoResult& r);

class ResultsModel final : public QAbstractTableModel {
public:
    enum class Layout { Groups, Photos };

    // `reviewed` (group ids) must outlive the model.
    ResultsModel(const std::set<std::string>* reviewed, QObject* parent);
    // The reviewer's pick per group id (file names); must outlive the model.
    void set_your_picks(const std::map<std::string, std::string>* picks) { your_picks_ = picks; }
    // Where the verdicts are read from.
    void set_verdicts(VerdictLookup verdicts) { verdicts_ = std::move(verdicts); }
    const VerdictLookup& verdicts() const { return verdicts_; }
    void set_companions(CompanionLookup companions) { companions_ = std::move(companions); }

    // Replace every row: one per group in the order given, or one per photo
    // of `results` in the photo view's order (a RAW+JPEG pair is one photo:
    // its companion has no row of its own).
    void show_groups(const std::vector<GroupRef>& groups);
    void show_photos(const std::vector<PhotoRef>& results);
    // Rows for what a running scan added: `groups` / `results` are the whole
    // lists now, holding those the rows came from. New rows go where each
    // view's order puts them (a stack group before the bursts, a top pick
    // before the other photos); rows already there keep their selection and
    // current index.
    void append_groups(const std::vector<GroupRef>& groups);
    void append_photos(const std::vector<PhotoRef>& results);
    // Whether the photo rows are those of exactly this result list.
    bool holds_photos_of(const std::vector<PhotoRef>& results) const { return source_ == results; }

    Layout layout() const { return layout_; }
    // The records behind a row (null for the other kind or a bad row).
    GroupRef group_at(int row) const;
    PhotoRef photo_at(int row) const;
    // Position of the row's record in the list it was filled from.
    std::size_t position_at(int row) const;
    // Group id of a row: its group, or its photo's group ("" for none).
    std::string group_id_at(int row) const;
    const std::vector<GroupRef>& groups() const { return groups_; }

    // The rows showing `group_id` have changed reviewed state or reviewer's
    // pick (one row in the group view); with an empty id, every row has.
    void reviewed_changed(const std::string& group_id);
    // The verdicts of these photos changed: the verdict cells of their rows
    // (a photo's own, or its group's) repaint, one signal per run of
    // neighbouring rows, and the filter looks at those rows again.
    void verdicts_changed(const std::vector<std::string>& file_paths);
    // The row showing the photo at `file_path` (its group's row in the group
    // view); -1 for none.
    int row_of_photo(const std::string& file_path) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool reviewed(int row) const;
    QVariant sort_key(int row, int column) const;
    // The reviewer's pick of a group ("" for none).
    std::string your_pick(const std::string& group_id) const;
    // The column that shows the reviewer's pick, and whether a row's cell in
    // it is bold: a group's pick other than the AI pick, a photo that is its
    // group's pick.
    int your_pick_column() const;
    bool your_pick_stands_out(int row) const;

    const std::set<std::string>* reviewed_;
    const std::map<std::string, std::string>* your_picks_ = nullptr;
    VerdictLookup verdicts_;
    CompanionLookup companions_;
    Layout layout_ = Layout::Groups;
    std::vector<GroupRef> groups_;
    std::vector<PhotoRef> photos_;
    std::vector<PhotoRef> source_;  // the result list the photo rows came from
    std::vector<std::size_t> positions_;
    // file_path -> row, built when first asked for after the rows changed,
    // so a verdict finds its row without going through them all.
    mutable std::unordered_map<std::string, int> photo_rows_;
    mutable bool photo_rows_stale_ = true;
    QPixmap tick_;
};

// The rows of a ResultsModel that pass the category filter, in model order.
class ResultsFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // A new filter also lets go of the group kept.
    void set_filter(const std::string& filter);
    const std::string& filter() const { return filter_; }
    // The group row with this id passes whatever the filter says ("": none),
    // so that a verdict on the group on show does not take its row away
    // while the reviewer is on it. The row it kept before goes if it fails.
    void keep_group(const std::string& group_id);
    const std::string& kept_group() const { return kept_; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    std::string filter_ = "All";
    std::string kept_;
};

}  // namespace cull::app
