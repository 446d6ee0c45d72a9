/*
 * Presents either groups or photos as table rows, then filters and sorts them. The show functions
 * replace the contents inside a model reset, and the append functions insert rows one at a time;
 * both keep positions_ parallel to the rows, so a row can be traced back to its place in the
 * caller's list. Reviewed marks, picks and verdicts are not copied into the rows but looked up
 * whenever a cell is asked for, so a change to them needs reviewed_changed or verdicts_changed
 * before views repaint. ResultsFilter reads records from the model to filter and SORT_ROLE values
 * to sort.
 */
#include "app/table/results_model.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "analysis/photo_pairs.h"
#include "analysis/vocabulary.h"

namespace cull::app {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The column that carries the reviewed mark: "group" in both layouts.
constexpr int GROUP_COLUMN_IN_GROUPS = 0;
// These column numbers must agree with the switch in data() and with the heading tables; moving a
// column means changing all of them together.
constexpr int GROUP_COLUMN_IN_PHOTOS = 2;
// The reviewer's pick: its own column of groups, the file name of photos.
constexpr int GROUP_YOUR_PICK_COLUMN = 5;
constexpr int PHOTO_FILE_COLUMN = 3;
constexpr int GROUP_VERDICT_COLUMN = 6;
constexpr int PHOTO_VERDICT_COLUMN = 4;

// A small green tick, drawn rather than typed so it shows whatever fonts exist.
QPixmap tick_pixmap() {
    QPixmap pixmap(12, 12);
    // A new pixmap starts with undefined content, so it is cleared before the tick is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1b, 0x7f, 0x2a), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF points[] = {{2.0, 6.5}, {5.0, 9.5}, {10.0, 2.5}};
    painter.drawPolyline(points, 3);
    return pixmap;
}

// Very High first when sorting by confidence ascending: its rank is the highest.
int confidence_rank(const std::string& confidence) {
    static const char* const ORDER[] = {"Very Low", "Low", "Medium", "High", "Very High"};
    for (int i = 0; i < 5; ++i)
        if (confidence == ORDER[i]) return i;
    // An unknown confidence ranks below "Very Low"; sort_key negates the rank, so it comes last in
    // ascending order.
    return -1;
}

}  // namespace

// A photo without a verdict is judged as a default-constructed one. A filter that matches none of
// the names here lets the photo through, so callers check is_verdict_filter first.
bool verdict_passes(const ScanReview::PhotoVerdict* verdict, const std::string& filter) {
    const history::Verdict v = verdict ? verdict->verdict : history::Verdict{};
    if (filter == FILTER_PICKED) return v.flag == history::Flag::pick;
    if (filter == FILTER_REJECTED) return v.flag == history::Flag::reject;
    if (filter == FILTER_UNFLAGGED) return v.flag == history::Flag::none;
    if (filter == FILTER_RATED_3) return v.stars >= 3;
    return true;
}

namespace {

bool is_verdict_filter(const std::string& filter) {
    return std::find(std::begin(VERDICT_FILTERS), std::end(VERDICT_FILTERS), filter) != std::end(VERDICT_FILTERS);
}

// An unset lookup counts as "no verdict", so the table also works before one is installed.
const ScanReview::PhotoVerdict* lookup(const VerdictLookup& verdicts, const std::string& path) {
    return verdicts ? verdicts(path) : nullptr;
}

}  // namespace

// One matching photo is enough to keep the group. A group with one picked and one rejected photo
// therefore passes both the picked and the rejected filter.
bool group_passes(const GroupSummary& g, const std::string& filter, const VerdictLookup& verdicts) {
    if (filter == "All") return true;
    if (is_verdict_filter(filter))
        return std::any_of(g.items.begin(), g.items.end(), [&](const PhotoRef& p) {
            return p && verdict_passes(lookup(verdicts, p->file_path), filter);
        });
    if (filter == analysis::category::STACK_GROUPS) return g.type == analysis::group_type::STACK;
    if (filter == analysis::category::BURST_GROUPS) return g.type == analysis::group_type::BURST;
    // Whatever is left is taken as a photo category and compared by exact name.
    return std::any_of(g.items.begin(), g.items.end(),
                       [&](const PhotoRef& p) { return p->category == filter; });
}

bool photo_passes(const analysis::PhotoResult& r, const std::string& filter, const VerdictLookup& verdicts) {
    if (is_verdict_filter(filter)) return verdict_passes(lookup(verdicts, r.file_path), filter);
    return filter == "All" || r.category == filter;
}

// Counts only flags, not stars, and leaves out a count of zero: two picked and one rejected give
// "✔ 2  ✖ 1", and a group with neither gives an empty cell.
QString group_verdict_text(const GroupSummary& g, const VerdictLookup& verdicts) {
    int picked = 0;
    int rejected = 0;
    for (const PhotoRef& p : g.items) {
        const ScanReview::PhotoVerdict* v = p ? lookup(verdicts, p->file_path) : nullptr;
        if (!v) continue;
        // The comparison adds 1 when true and 0 when false.
        picked += v->verdict.flag == history::Flag::pick;
        rejected += v->verdict.flag == history::Flag::reject;
    }
    QStringList parts;
    if (picked) parts << QStringLiteral("\u2714 %1").arg(picked);
    if (rejected) parts << QStringLiteral("\u2716 %1").arg(rejected);
    return parts.join(QStringLiteral("  "));
}

QString pair_badge(const PhotoRef& companion) {
    if (!companion) return {};
    // The extension is compared exactly, so it has to carry its dot and be in lower case to count
    // as HEIF.
    const std::string& ext = companion->extension;
    // The three HEIF names a camera writes; the rest a companion can be is JPEG.
    const bool heif = ext == ".heic" || ext == ".heif" || ext == ".hif";
    return heif ? QStringLiteral("RAW+HEIF") : QStringLiteral("RAW+JPEG");
}

QString photo_verdict_text(const ScanReview::PhotoVerdict* verdict) {
    if (!verdict) return {};
    QString text = QString::fromStdString(history::verdict_text(verdict->verdict));
    // Unsaved takes precedence over the earlier-version note. It is added even to an empty text,
    // so a verdict with nothing else to show still reveals that it is not saved.
    if (verdict->unsaved) text += QStringLiteral(" (unsaved)");
    else if (verdict->earlier_version && !text.isEmpty()) text += QStringLiteral(" (earlier version)");
    return text;
}

// Orders by category rank, then group id, then file name. Ids compare as text, so "10" comes
// before "2". The full sort and the insertion in append_photos both rely on this one ordering; if
// they used different ones, the binary search there would place rows wrongly.
bool comes_before_in_table(const analysis::PhotoResult& a, const analysis::PhotoResult& b) {
    const int ra = analysis::category_rank(a.category);
    const int rb = analysis::category_rank(b.category);
    if (ra != rb) return ra < rb;
    if (a.group_id != b.group_id) return a.group_id < b.group_id;
    return a.file_name < b.file_name;  // byte order: upper case before lower case
}

// Returns indices into `results`, not photos: element n is the list position of the photo shown
// n-th. Files c, a, b of the same category and group give {1, 2, 0}.
std::vector<std::size_t> photos_in_table_order(const std::vector<PhotoRef>& results) {
    std::vector<std::size_t> shown(results.size());
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = i;
    std::stable_sort(shown.begin(), shown.end(), [&](std::size_t ia, std::size_t ib) {
        return comes_before_in_table(*results[ia], *results[ib]);
    });
    return shown;
}

QString technical_text(const analysis::PhotoResult& r) {
    // The four-argument arg() fills all the places in one pass, so a percent sign inside a score
    // text is not taken for a placeholder.
    return QStringLiteral("Score %1 | Sharp %2 | Exp %3 | Noise %4")
        .arg(qs(r.overall_score.text()), qs(r.sharpness.text()), qs(r.exposure_score.text()),
             qs(r.noise_score.text()));
}

// The set is kept by pointer, so it must outlive the model; null means nothing is reviewed. The
// tick is drawn here once, which requires the GUI application to exist already.
ResultsModel::ResultsModel(const std::set<std::string>* reviewed, QObject* parent)
    : QAbstractTableModel(parent), reviewed_(reviewed), tick_(tick_pixmap()) {}

void ResultsModel::show_groups(const std::vector<GroupRef>& groups) {
    beginResetModel();
    layout_ = Layout::Groups;
    groups_ = groups;
    photo_rows_stale_ = true;
    photos_.clear();
    source_.clear();
    // Groups keep the caller's order, so row and list position are the same number.
    positions_.resize(groups_.size());
    for (std::size_t i = 0; i < positions_.size(); ++i) positions_[i] = i;
    endResetModel();
}

void ResultsModel::show_photos(const std::vector<PhotoRef>& results) {
    beginResetModel();
    layout_ = Layout::Photos;
    groups_.clear();
    photo_rows_stale_ = true;
    // Holds the complete list, companions included, although they get no row. append_photos
    // compares list lengths against it, and counting rows instead would make it add known photos
    // again.
    source_ = results;
    positions_ = photos_in_table_order(results);
    // A companion gets no row of its own; the badge on its partner's file name stands for it.
    // Erasing positions before photos_ is filled keeps the two vectors parallel.
    std::erase_if(positions_, [&](std::size_t p) { return results[p] && analysis::is_companion(*results[p]); });
    photos_.clear();
    photos_.reserve(positions_.size());
    for (std::size_t position : positions_) photos_.push_back(results[position]);
    endResetModel();
}

// Does nothing in the photo layout or when the list has not grown. With rows A, C and the list A,
// B, C, A matches, B goes in at row 1, and C then matches at row 2.
void ResultsModel::append_groups(const std::vector<GroupRef>& groups) {
    if (layout_ != Layout::Groups || groups.size() <= groups_.size()) return;
    // The rows' groups are `groups` with some left out, in the same order:
    // each missing one goes in where it is missing.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i < groups_.size() && groups_[i] == groups[i]) continue;
        const int row = static_cast<int>(i);
        beginInsertRows(QModelIndex(), row, row);
        groups_.insert(groups_.begin() + row, groups[i]);
        photo_rows_stale_ = true;
        // Appending the old size keeps positions_ equal to 0, 1, 2 and so on, wherever the group
        // itself was inserted.
        positions_.push_back(positions_.size());  // row i holds groups[i]
        endInsertRows();
    }
}

// Expects the known photos first and in unchanged order, because only entries past the old length
// are looked at and the positions stored for existing rows stay as they are.
void ResultsModel::append_photos(const std::vector<PhotoRef>& results) {
    if (layout_ != Layout::Photos || results.size() <= source_.size()) return;
    const std::size_t known = source_.size();
    source_ = results;
    for (std::size_t p = known; p < results.size(); ++p) {
        const PhotoRef& photo = results[p];
        if (!photo || analysis::is_companion(*photo)) continue;
        // After every row it does not come before: a stable sort keeps the
        // list's order among equals, and this record is the list's latest.
        const auto at = std::upper_bound(photos_.begin(), photos_.end(), photo,
                                         [](const PhotoRef& a, const PhotoRef& b) {
                                             return comes_before_in_table(*a, *b);
                                         });
        // The row number is taken before the insertion, which invalidates the iterator.
        const int row = static_cast<int>(at - photos_.begin());
        // Each photo gets its own insert notice, since new photos may land far apart; views keep
        // their selection and scroll position, which a reset would lose.
        beginInsertRows(QModelIndex(), row, row);
        photos_.insert(at, photo);
        photo_rows_stale_ = true;
        positions_.insert(positions_.begin() + row, p);
        endInsertRows();
    }
}

// Null for a row out of range and also in the photo layout. Callers use this to tell the layouts
// apart: they try group_at first, then photo_at.
GroupRef ResultsModel::group_at(int row) const {
    if (layout_ != Layout::Groups || row < 0 || row >= static_cast<int>(groups_.size())) return nullptr;
    return groups_[static_cast<std::size_t>(row)];
}

PhotoRef ResultsModel::photo_at(int row) const {
    if (layout_ != Layout::Photos || row < 0 || row >= static_cast<int>(photos_.size())) return nullptr;
    return photos_[static_cast<std::size_t>(row)];
}

// A row out of range gives 0, which is also the first entry's position, so check the row before
// relying on the result.
std::size_t ResultsModel::position_at(int row) const {
    return row >= 0 && row < static_cast<int>(positions_.size()) ? positions_[static_cast<std::size_t>(row)]
                                                                  : 0;
}

std::string ResultsModel::group_id_at(int row) const {
    if (const GroupRef g = group_at(row)) return g->group;
    if (const PhotoRef p = photo_at(row)) return p->group_id;
    return {};
}

int ResultsModel::your_pick_column() const {
    return layout_ == Layout::Groups ? GROUP_YOUR_PICK_COLUMN : PHOTO_FILE_COLUMN;
}

// In the group layout only a pick that differs from the AI's stands out; in the photo layout the
// picked photo does, even where both agree. If both chose a.jpg, the group's row stays plain and
// the row of a.jpg is bold.
bool ResultsModel::your_pick_stands_out(int row) const {
    if (const GroupRef g = group_at(row)) {
        const std::string pick = your_pick(g->group);
        return !pick.empty() && pick != g->best;
    }
    if (const PhotoRef p = photo_at(row)) return !p->group_id.empty() && your_pick(p->group_id) == p->file_name;
    return false;
}

bool ResultsModel::reviewed(int row) const {
    const std::string id = group_id_at(row);
    // A photo in no group has an empty id and is never marked.
    return !id.empty() && reviewed_ && reviewed_->count(id) > 0;
}

std::string ResultsModel::your_pick(const std::string& group_id) const {
    if (!your_picks_ || group_id.empty()) return {};
    const auto found = your_picks_->find(group_id);
    return found == your_picks_->end() ? std::string() : found->second;
}

// An empty id means that any row may have changed and refreshes the whole table.
void ResultsModel::reviewed_changed(const std::string& group_id) {
    const int rows = rowCount();
    if (rows == 0) return;
    // The mark's column and the reviewer's pick's: the whole row.
    const int last = columnCount() - 1;
    if (group_id.empty()) {
        emit dataChanged(index(0, 0), index(rows - 1, last));
        return;
    }
    for (int row = 0; row < rows; ++row) {
        // Photos are ordered by category before group, so a group's rows need not be adjacent and
        // the photo layout is searched to the end.
        if (group_id_at(row) != group_id) continue;
        emit dataChanged(index(row, 0), index(row, last));
        if (layout_ == Layout::Groups) return;  // one row per group
    }
}

// Finds the row showing a photo: its own, or its group's in the group layout. Returns -1 if it has
// none, as for a companion in the photo layout. The index is rebuilt on the first call after the
// rows change, so any new code that alters rows must set photo_rows_stale_. Where a path occurs
// twice, emplace keeps the first row.
int ResultsModel::row_of_photo(const std::string& file_path) const {
    if (photo_rows_stale_) {
        photo_rows_.clear();
        if (layout_ == Layout::Groups) {
            for (std::size_t row = 0; row < groups_.size(); ++row)
                if (groups_[row])
                    for (const PhotoRef& p : groups_[row]->items)
                        if (p) photo_rows_.emplace(p->file_path, static_cast<int>(row));
        } else {
            photo_rows_.reserve(photos_.size());
            for (std::size_t row = 0; row < photos_.size(); ++row)
                if (photos_[row]) photo_rows_.emplace(photos_[row]->file_path, static_cast<int>(row));
        }
        photo_rows_stale_ = false;
    }
    const auto found = photo_rows_.find(file_path);
    return found == photo_rows_.end() ? -1 : found->second;
}

// Signals only the verdict cells, with one signal per run of adjacent rows: rows 4, 5, 6 and 9
// give one for 4 to 6 and one for 9.
void ResultsModel::verdicts_changed(const std::vector<std::string>& file_paths) {
    std::vector<int> rows;
    rows.reserve(file_paths.size());
    for (const std::string& path : file_paths)
        if (const int row = row_of_photo(path); row >= 0) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    // Several photos of one group map to the same row, and a repeated number would break a run in
    // the loop below.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int column = layout_ == Layout::Groups ? GROUP_VERDICT_COLUMN : PHOTO_VERDICT_COLUMN;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] + 1) ++j;
        emit dataChanged(index(rows[i], column), index(rows[j - 1], column));
        i = j;
    }
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: cells have no children.
    if (parent.isValid()) return 0;
    return static_cast<int>(layout_ == Layout::Groups ? groups_.size() : photos_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return layout_ == Layout::Groups ? static_cast<int>(std::size(GROUP_COLUMNS))
                                     : static_cast<int>(std::size(PHOTO_COLUMNS));
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    const int column = index.column();
    const TableColumn* columns = layout_ == Layout::Groups ? GROUP_COLUMNS : PHOTO_COLUMNS;
    const int mark_column = layout_ == Layout::Groups ? GROUP_COLUMN_IN_GROUPS : GROUP_COLUMN_IN_PHOTOS;

    switch (role) {
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns[column].alignment);
    case ROW_ID_ROLE:
        // The id belongs to the row and is given on its first column only. The prefix keeps a
        // group id from being mistaken for a file path.
        if (column != 0) return {};
        if (const GroupRef g = group_at(row)) return QByteArray::fromStdString(std::string(GROUP_PREFIX) + g->group);
        if (const PhotoRef p = photo_at(row)) return QByteArray::fromStdString(std::string(PHOTO_PREFIX) + p->file_path);
        return {};
    case Qt::DecorationRole:
        return column == mark_column && reviewed(row) ? QVariant(tick_) : QVariant();
    case Qt::ToolTipRole:
        if (column == mark_column && reviewed(row)) return QStringLiteral("Reviewed");
        if (column != your_pick_column() || !your_pick_stands_out(row)) return {};
        return layout_ == Layout::Groups ? QStringLiteral("Your pick, chosen over the AI pick")
                                         : QStringLiteral("Your pick of its group");
    case Qt::FontRole:
        if (column != your_pick_column() || !your_pick_stands_out(row)) return {};
        {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
    case SORT_ROLE:
        // sort_key falls back to the display text by calling data() again with DisplayRole, so the
        // DisplayRole branch must not call sort_key.
        return sort_key(row, column);
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }

    if (const GroupRef g = group_at(row)) {
        switch (column) {
        case 0: return qs(g->group);
        case 1: return qs(g->type);
        case 2: return QString::number(g->count);
        case 3: return qs(g->best);
        case 4: return qs(g->confidence);
        case 5: return qs(your_pick(g->group));
        case 6: return group_verdict_text(*g, verdicts_);
        default: return {};
        }
    }
    if (const PhotoRef r = photo_at(row)) {
        switch (column) {
        case 0: return qs(r->category);
        case 1: return qs(r->confidence);
        case 2: return qs(r->group_id);
        case 3: {
            // The badge is added for display only; the record's file name, which picks are
            // compared with, stays unchanged.
            const QString badge = companions_ ? pair_badge(companions_(r->file_path)) : QString();
            return badge.isEmpty() ? qs(r->file_name) : qs(r->file_name) + QStringLiteral("  ") + badge;
        }
        case 4: return photo_verdict_text(lookup(verdicts_, r->file_path));
        case 5: return qs(r->recommendation);
        case 6: return qs(r->why_selected);
        case 7: return technical_text(*r);
        default: return {};
        }
    }
    return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    const TableColumn* columns = layout_ == Layout::Groups ? GROUP_COLUMNS : PHOTO_COLUMNS;
    return QString::fromUtf8(columns[section].heading);
}

void ResultsFilter::set_filter(const std::string& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    // A group kept under the old filter must not slip through the new one. Both fields are set
    // before invalidating, because that runs filterAcceptsRow again.
    kept_.clear();
    invalidateFilter();
}

// Lets the given group's row stay although its verdicts no longer match, so it does not vanish
// while being judged; an empty id ends this.
void ResultsFilter::keep_group(const std::string& group_id) {
    if (group_id == kept_) return;
    kept_ = group_id;
    // Only a verdict filter drops a group row on a verdict: under the others
    // a group on show passes anyway.
    if (is_verdict_filter(filter_)) invalidateRowsFilter();
}

// Gives numbers where the displayed text would sort wrongly. Confidence is negated so that
// ascending order starts with the best: "Very High" gives -4, "Very Low" 0 and an unknown value 1.
QVariant ResultsModel::sort_key(int row, int column) const {
    if (const GroupRef g = group_at(row)) {
        if (column == 2) return g->count;
        if (column == 4) return -confidence_rank(g->confidence);
    } else if (const PhotoRef r = photo_at(row)) {
        if (column == 0) return analysis::category_rank(r->category);
        if (column == 1) return -confidence_rank(r->confidence);
        if (column == 7) return r->overall_score.value();
    }
    return data(index(row, column), Qt::DisplayRole);
}

bool ResultsFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(SORT_ROLE);
    const QVariant b = right.data(SORT_ROLE);
    // Numbers compare as numbers, so a count of 9 comes before 10, which as text would be the
    // other way round. If either side is text, both are compared as text.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() < b.toString();  // by character code, as the default orders compare text
    return a.toDouble() < b.toDouble();
}

bool ResultsFilter::filterAcceptsRow(int source_row, const QModelIndex&) const {
    // The cast is unchecked, so the source model must be a ResultsModel.
    const auto* model = static_cast<const ResultsModel*>(sourceModel());
    if (const GroupRef g = model->group_at(source_row))
        return (!kept_.empty() && g->group == kept_) || group_passes(*g, filter_, model->verdicts());
    if (const PhotoRef p = model->photo_at(source_row)) return photo_passes(*p, filter_, model->verdicts());
    return false;
}

}  // namespace cull::app
