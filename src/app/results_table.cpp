// Results table: group summaries, the two column layouts, the table fill
// with its counters, and the handling of a row selection.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "analysis/vocabulary.h"
#include "app/tamsel_app.h"

namespace cull::app {

namespace {

// Row ids live in this role of column 0 as raw bytes, so a file path that is
// not valid UTF-8 still leads back to its record.
constexpr int ROW_ID_ROLE = Qt::UserRole;
// Both prefixes include the "::", because split_row_id leaves the separator on the first half and
// on_main_select compares that half with these constants.
constexpr std::string_view GROUP_PREFIX = "group::";
constexpr std::string_view PHOTO_PREFIX = "photo::";

// One column of a layout. The id goes to the list of shown columns, the heading to the user, and
// the width is in pixels.
struct Column {
    const char* id;
    const char* heading;
    int width;
    Qt::Alignment alignment;
};

// The order is a contract: populate_main_table passes its cells by position, so moving a row here
// means moving the matching cell there.
constexpr Column GROUP_COLUMNS[] = {
    {"group", "Group", 58, Qt::AlignCenter},
    {"type", "Type", 105, Qt::AlignLeft | Qt::AlignVCenter},
    {"count", "#", 44, Qt::AlignCenter},
    {"best", "AI Pick", 145, Qt::AlignLeft | Qt::AlignVCenter},
    {"confidence", "Conf.", 70, Qt::AlignCenter},
};

constexpr Column PHOTO_COLUMNS[] = {
    {"category", "Category", 135, Qt::AlignLeft | Qt::AlignVCenter},
    {"confidence", "Confidence", 82, Qt::AlignCenter},
    {"group", "Group", 58, Qt::AlignCenter},
    {"file", "File", 175, Qt::AlignLeft | Qt::AlignVCenter},
    {"recommendation", "Recommendation", 130, Qt::AlignLeft | Qt::AlignVCenter},
    {"why", "Why Selected", 330, Qt::AlignLeft | Qt::AlignVCenter},
    {"technical", "Technical Details", 210, Qt::AlignLeft | Qt::AlignVCenter},
};

// N is deduced from the array, so the column count, the headings and `shown` follow the table when
// a column is added or removed.
template <std::size_t N>
void apply_columns(QTreeWidget* tree, const Column (&columns)[N], std::vector<std::string>& shown) {
    tree->setColumnCount(static_cast<int>(N));
    QStringList headings;
    for (const Column& c : columns) headings << QString::fromUtf8(c.heading);
    tree->setHeaderLabels(headings);
    shown.clear();
    for (std::size_t i = 0; i < N; ++i) {
        tree->setColumnWidth(static_cast<int>(i), columns[i].width);
        shown.emplace_back(columns[i].id);
    }
}

// Builds a row that belongs to no tree yet; the tree takes ownership when populate_main_table adds
// the rows. `cells` must be in the order of `columns`, since text and alignment meet only by
// index.
template <std::size_t N>
QTreeWidgetItem* make_row(const Column (&columns)[N], const QStringList& cells, const std::string& id) {
    auto* item = new QTreeWidgetItem(cells);
    for (std::size_t i = 0; i < N; ++i) item->setTextAlignment(static_cast<int>(i), columns[i].alignment);
    item->setData(0, ROW_ID_ROLE, QByteArray::fromStdString(id));
    return item;
}

// Passes the length along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString technical_text(const analysis::PhotoResult& r) {
    return QStringLiteral("Score %1 | Sharp %2 | Exp %3 | Noise %4")
        .arg(qs(r.overall_score.text()), qs(r.sharpness.text()), qs(r.exposure_score.text()),
             qs(r.noise_score.text()));
}

// The stack and burst filters look at the type of the group. Any other filter except "All" is
// taken as a photo category, and one member in that category is enough to let the whole group
// through.
bool group_passes(const GroupSummary& g, const std::string& filter) {
    if (filter == "All") return true;
    if (filter == analysis::category::STACK_GROUPS) return g.type == analysis::group_type::STACK;
    if (filter == analysis::category::BURST_GROUPS) return g.type == analysis::group_type::BURST;
    return std::any_of(g.items.begin(), g.items.end(),
                       [&](const PhotoRef& p) { return p->category == filter; });
}

}  // namespace

// Cuts at the first "::" only, so a key may contain the separator itself: "photo::/a::b.jpg" gives
// "photo::" and "/a::b.jpg". An id without a separator gives two empty strings, which match
// neither prefix.
std::pair<std::string, std::string> split_row_id(const std::string& id) {
    const std::size_t sep = id.find("::");
    if (sep == std::string::npos) return {};
    return {id.substr(0, sep + 2), id.substr(sep + 2)};
}

// Collects the members of each group id, then derives one summary per id; photos with an empty
// group id are left out. Members scoring 70, 90 and 80 end up as 90, 80, 70, and the 90 supplies
// both the best name and the confidence.
std::vector<GroupRef> build_group_summaries(const std::vector<PhotoRef>& results) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<PhotoRef>> members;
    for (const PhotoRef& r : results) {
        if (r->group_id.empty()) continue;
        // try_emplace tells a new id from a known one in a single lookup, so each id enters
        // `order` once, at its first photo.
        auto [it, inserted] = members.try_emplace(r->group_id);
        if (inserted) order.push_back(r->group_id);
        it->second.push_back(r);
    }

    std::vector<GroupRef> summaries;
    summaries.reserve(order.size());
    for (const std::string& id : order) {
        auto s = std::make_shared<GroupSummary>();
        s->group = id;
        s->items = std::move(members[id]);
        // Highest score first. The sort is stable, so of two photos with equal scores the one
        // earlier in the results becomes the AI pick. The front() calls below depend on this
        // order, and on a group never being empty, which holds because an id is listed only along
        // with its first photo.
        std::stable_sort(s->items.begin(), s->items.end(), [](const PhotoRef& a, const PhotoRef& b) {
            return a->overall_score.value() > b->overall_score.value();
        });
        // One member marked as a stack, by category or by recommendation, makes the whole group a
        // stack; without one it is a burst.
        const bool stack = std::any_of(s->items.begin(), s->items.end(), [](const PhotoRef& p) {
            return p->category == analysis::category::STACK_GROUPS ||
                   p->recommendation == analysis::recommendation::BEST_STACK_FRAME;
        });
        s->type = std::string(stack ? analysis::group_type::STACK : analysis::group_type::BURST);
        s->count = static_cast<int>(s->items.size());
        s->best = s->items.front()->file_name;
        s->confidence = s->items.front()->confidence;
        summaries.push_back(std::move(s));
    }

    // Stacks come before bursts, then ids in ascending order, so burst G001 follows stack G050.
    std::stable_sort(summaries.begin(), summaries.end(), [](const GroupRef& a, const GroupRef& b) {
        const int ka = a->type == analysis::group_type::STACK ? 0 : 1;
        const int kb = b->type == analysis::group_type::STACK ? 0 : 1;
        if (ka != kb) return ka < kb;
        return a->group < b->group;  // as text: G1000 sorts between G100 and G101
    });
    return summaries;
}

// The app:: qualifier is needed: without it the name would find this member first and the call
// would recurse.
std::vector<GroupRef> TamselApp::build_group_summaries(const std::vector<PhotoRef>& list) {
    return app::build_group_summaries(list);
}

void TamselApp::setup_group_table() { apply_columns(tree, GROUP_COLUMNS, shown_columns); }

void TamselApp::setup_photo_table() { apply_columns(tree, PHOTO_COLUMNS, shown_columns); }

// Rebuilds the table from the results already held, in the layout and filter chosen in the two
// combo boxes, then refreshes the counters and status texts. Rows are built in full before the
// tree gets them, and each carries a prefixed id through which on_main_select finds its record
// again.
void TamselApp::populate_main_table() {
    tree->clear();
    const std::string filter = filter_var->currentText().toStdString();

    QList<QTreeWidgetItem*> rows;
    if (view_mode->currentText() == QLatin1String("Groups")) {
        setup_group_table();
        for (const GroupRef& g : group_summaries) {
            if (!group_passes(*g, filter)) continue;
            rows << make_row(GROUP_COLUMNS,
                             {qs(g->group), qs(g->type), QString::number(g->count), qs(g->best),
                              qs(g->confidence)},
                             std::string(GROUP_PREFIX) + g->group);
        }
    } else {
        setup_photo_table();
        // Sorts a separate list of references, so `results` keeps its own order.
        std::vector<PhotoRef> shown;
        for (const PhotoRef& r : results)
            if (filter == "All" || r->category == filter) shown.push_back(r);
        // Category rank decides first, then group id, then file name. Within one category, photos
        // in no group come first, because an empty id is less than any other.
        std::stable_sort(shown.begin(), shown.end(), [](const PhotoRef& a, const PhotoRef& b) {
            const int ra = analysis::category_rank(a->category);
            const int rb = analysis::category_rank(b->category);
            if (ra != rb) return ra < rb;
            if (a->group_id != b->group_id) return a->group_id < b->group_id;
            return a->file_name < b->file_name;  // byte order: upper case before lower case
        });
        for (const PhotoRef& r : shown) {
            rows << make_row(PHOTO_COLUMNS,
                             {qs(r->category), qs(r->confidence), qs(r->group_id), qs(r->file_name),
                              qs(r->recommendation), qs(r->why_selected), technical_text(*r)},
                             std::string(PHOTO_PREFIX) + r->file_path);
        }
    }
    tree->addTopLevelItems(rows);

    // Counted over all results, not the filtered rows, so the counters stay the same when the
    // filter changes. A label whose category has no photo reads 0, since the map creates missing
    // entries with that value.
    std::map<std::string, int> counts;
    for (const PhotoRef& r : results) ++counts[r->category];
    for (auto& [key, label] : stat_labels) {
        const std::string k = key.toStdString();
        const int value = k == "Total" ? static_cast<int>(results.size()) : counts[k];
        label->setText(key + QStringLiteral(": ") + QString::number(value));
    }

    refresh_learning_status();
    feedback_status->setText(QStringLiteral("Select a group to review images."));
    status->setText(QStringLiteral(
        "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected."));
    if (!group_summaries.empty() && view_mode->currentText() == QLatin1String("Groups"))
        select_group_by_index(0);
}

void TamselApp::on_main_select() {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty()) return;
    // selectedItems() follows selection order; the first row in table order counts.
    QTreeWidgetItem* first = *std::min_element(
        selected.begin(), selected.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            return tree->indexOfTopLevelItem(a) < tree->indexOfTopLevelItem(b);
        });
    // Column 0 holds the id whichever column was clicked, and its "::" half tells which list to
    // search.
    const auto [kind, key] = split_row_id(first->data(0, ROW_ID_ROLE).toByteArray().toStdString());

    if (kind == GROUP_PREFIX) {
        // Searches by id because a filter can hide groups: table row 0 may be group_summaries[3],
        // and current_group_index must be 3 then. It is set before show_group is called. An id
        // that matches no group leaves the selection without effect.
        for (std::size_t i = 0; i < group_summaries.size(); ++i) {
            if (group_summaries[i]->group != key) continue;
            current_group_index = static_cast<int>(i);
            show_group(group_summaries[i]);
            return;
        }
    } else if (kind == PHOTO_PREFIX) {
        for (const PhotoRef& r : results) {
            if (r->file_path != key) continue;
            show_photo(r, true);
            return;
        }
    }
}

}  // namespace cull::app
