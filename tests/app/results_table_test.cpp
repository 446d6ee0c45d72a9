// Group summaries, the two table layouts, the table fill with its filters,
// counters and texts, and row selection.
#include <QComboBox>
#include <QLabel>
#include <QTreeView>

#include "app_fixture.h"
#include "photo_factory.h"
#include "table_access.h"

namespace cull::test {
namespace {

namespace cat = analysis::category;
using app::GroupRef;
using app::PhotoRef;

// Wraps a copy of each result in its own shared, read-only record and keeps the list order. That
// order stands for the scan order, which decides ties further down, and the records are what a
// summary's items point to, so a test can compare addresses.
std::vector<PhotoRef> refs(const std::vector<analysis::PhotoResult>& list) {
    std::vector<PhotoRef> out;
    for (const auto& r : list) out.push_back(std::make_shared<const analysis::PhotoResult>(r));
    return out;
}

// Reads the group ids in the order the summaries come in, so one comparison checks both which
// groups exist and how they are sorted.
std::vector<std::string> ids(const std::vector<GroupRef>& summaries) {
    std::vector<std::string> out;
    for (const auto& g : summaries) out.push_back(g->group);
    return out;
}

std::vector<std::string> names(const std::vector<PhotoRef>& items) {
    std::vector<std::string> out;
    for (const auto& p : items) out.push_back(p->file_name);
    return out;
}


// The photos are deliberately out of order: members of a group are scattered, ids are not sorted
// and one photo has no group. Whatever order the summaries show must therefore come from
// build_group_summaries, not from the input.
TEST(GroupSummaries, OrderTypeTiesAndTextOrderOfIds) {
    const auto results = refs({
        photo("a.jpg", "G1000", cat::BURST_GROUPS, 50),
        photo("solo.jpg", "", cat::TOP_PICKS, 90),
        photo("b.jpg", "G101", cat::ALTERNATES, 60),
        photo("c.jpg", "G101", cat::REJECTS, 70),
        photo("d.jpg", "G101", cat::ALTERNATES, 70),  // ties c: scan order keeps c first
        photo("e.jpg", "G003", cat::TOP_PICKS, 80, analysis::recommendation::BEST_STACK_FRAME),
        photo("f.jpg", "G003", cat::REVIEW, 40, analysis::recommendation::REVIEW_STACK_FRAME),
        photo("g.jpg", "G100", cat::BURST_GROUPS, 30),
        photo("h.jpg", "G001", cat::STACK_GROUPS, 55, analysis::recommendation::STACK_MEMBER),
        photo("i.jpg", "G001", cat::STACK_GROUPS, 65, analysis::recommendation::STACK_MEMBER),
        photo("j.jpg", "G1000", cat::BURST_GROUPS, 50),
    });
    // The eleven photos make five groups, as solo.jpg has an empty group id. The checks below use
    // fixed positions: 0 is G001, 1 is G003, 2 is G100, 3 is G1000 and 4 is G101.
    const auto summaries = app::build_group_summaries(results);

    // Stacks first; then by id as text, so G1000 falls between G100 and G101.
    EXPECT_EQ(ids(summaries), (std::vector<std::string>{"G001", "G003", "G100", "G1000", "G101"}));
    EXPECT_EQ(summaries[0]->type, "Stack Group");  // by category
    EXPECT_EQ(summaries[1]->type, "Stack Group");  // by "Best stack frame" alone
    // G101 holds alternates and a reject, with no stack category or stack recommendation among
    // them, so it falls to the burst type.
    EXPECT_EQ(summaries[4]->type, "Burst Group");

    const auto& g101 = *summaries[4];
    // Members run from the highest score down: c and d at 70, then b at 60. The tie needs a sort
    // that keeps equal items in place, or d could come before c and become the best photo.
    EXPECT_EQ(names(g101.items), (std::vector<std::string>{"c.jpg", "d.jpg", "b.jpg"}));
    EXPECT_EQ(g101.count, 3);
    EXPECT_EQ(g101.best, "c.jpg");
    EXPECT_EQ(g101.confidence, "Very High");
    // a.jpg is the first photo scanned and j.jpg the last, yet both land in G1000. Members are
    // gathered by id, not by standing next to each other, and their equal score of 50 leaves them
    // in scan order.
    EXPECT_EQ(names(summaries[3]->items), (std::vector<std::string>{"a.jpg", "j.jpg"}));
    // i.jpg scores 65 against 55 for h.jpg, so the best photo follows the score even though h.jpg
    // was scanned first.
    EXPECT_EQ(summaries[0]->best, "i.jpg");
    // Members are the scan's own records, not copies.
    EXPECT_EQ(g101.items[0].get(), results[3].get());
}

// No summary is made for an empty list, nor for photos whose group id is empty. Loose photos do
// not form a group of their own.
TEST(GroupSummaries, NoGroupsNoSummaries) {
    EXPECT_TRUE(app::build_group_summaries({}).empty());
    EXPECT_TRUE(app::build_group_summaries(refs({photo("a.jpg", "", cat::REVIEW, 40)})).empty());
}

class Table : public AppTest {
protected:
    // Puts results in place as a finished scan but leaves the table as it was. A test still has to
    // call populate_main_table or choose an entry before it reads any rows.
    void install(const std::vector<analysis::PhotoResult>& list) {
        app->scan_review.install(app::ScanReview::prepare(refs(list), {}, {}, nullptr));
    }
    // Acts like a user picking an entry. Qt sends activated only for user action, so
    // setCurrentIndex alone would not trigger it and the signal is sent by hand. A missing entry
    // gives index -1, and the assertion then leaves this helper before the combo is changed.
    void choose(QComboBox* combo, const QString& entry) {
        const int index = combo->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    QString counter(const char* key) { return app->stat_labels.at(QString::fromUtf8(key))->text(); }

    // A stack (best frame a top pick, weak frame in review), a burst with an
    // alternate, a burst of rejects, and loose photos.
    void install_shoot() {
        // Nine photos, with categories mixed inside the groups, so a group's type and its members'
        // categories give different answers. G003, for example, is a burst made only of rejects.
        // The counter and filter tests below depend on these exact numbers.
        install({
            photo("s1.jpg", "G001", cat::TOP_PICKS, 80, analysis::recommendation::BEST_STACK_FRAME),
            photo("s2.jpg", "G001", cat::STACK_GROUPS, 60, analysis::recommendation::STACK_MEMBER),
            photo("s3.jpg", "G001", cat::REVIEW, 30, analysis::recommendation::REVIEW_STACK_FRAME),
            photo("b1.jpg", "G002", cat::BURST_GROUPS, 70, analysis::recommendation::BEST_OF_BURST),
            photo("b2.jpg", "G002", cat::ALTERNATES, 65),
            photo("r1.jpg", "G003", cat::REJECTS, 20, analysis::recommendation::WEAK_DUPLICATE),
            photo("r2.jpg", "G003", cat::REJECTS, 25, analysis::recommendation::BEST_OF_WEAK_BURST),
            photo("IMG_9.jpg", "", cat::TOP_PICKS, 90, analysis::recommendation::TOP_PICK),
            photo("a.jpg", "", cat::REVIEW, 45, analysis::recommendation::REVIEW),
        });
    }
};

TEST_F(Table, GroupViewFillsRowsCountersAndTexts) {
    install_shoot();
    app->populate_main_table();

    EXPECT_EQ(column(*app, 0), QStringList({"G001", "G002", "G003"}));
    const auto row = [&](int col) { return cell(*app, 0, col); };
    // Reads the alignment from the model rather than from the view. The role arrives as a plain
    // number, which is why the expected flags are cast to int.
    const auto alignment = [&](int col) {
        return app->tree->model()->index(0, col).data(Qt::TextAlignmentRole).toInt();
    };
    EXPECT_EQ(row(1), "Stack Group");
    EXPECT_EQ(row(2), "3");
    EXPECT_EQ(row(3), "s1.jpg");
    EXPECT_EQ(row(4), "Very High");
    EXPECT_EQ(alignment(0), int(Qt::AlignCenter));
    EXPECT_EQ(alignment(1), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(alignment(2), int(Qt::AlignCenter));
    EXPECT_EQ(alignment(4), int(Qt::AlignCenter));

    // These counters count photos by their own category, not groups: the two top picks are s1.jpg
    // and IMG_9.jpg.
    EXPECT_EQ(counter("\u2605\u2605\u2605\u2605\u2605 Top Picks"), "\u2605\u2605\u2605\u2605\u2605 Top Picks: 2");
    EXPECT_EQ(counter("\u2605\u2605\u2605\u2605 Alternates"), "\u2605\u2605\u2605\u2605 Alternates: 1");
    // G002 and G003 are both of burst type, but only b1.jpg has the burst category, so the count
    // is 1. The six category counters add up to the total: 2 + 1 + 1 + 1 + 2 + 2 = 9.
    EXPECT_EQ(counter("Burst Groups"), "Burst Groups: 1");
    EXPECT_EQ(counter("Stack Groups"), "Stack Groups: 1");
    EXPECT_EQ(counter("Review"), "Review: 2");
    EXPECT_EQ(counter("Rejects"), "Rejects: 2");
    EXPECT_EQ(counter("Total"), "Total: 9");
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
}

TEST_F(Table, FiltersInBothViews) {
    install_shoot();
    struct Case {
        const char* filter;
        QStringList groups;  // group view: column "Group"
        QStringList files;   // photo view: column "File"
    };
    // Photos sort by category, then group id with no group first, then name. So IMG_9.jpg comes
    // before s1.jpg, and r1.jpg with score 20 before r2.jpg with 25: the score plays no part. In
    // the group view a category such as Review keeps a group if one member has it, here s3.jpg in
    // G001.
    const Case cases[] = {
        {"All", {"G001", "G002", "G003"},
         {"IMG_9.jpg", "s1.jpg", "b2.jpg", "s2.jpg", "b1.jpg", "a.jpg", "s3.jpg", "r1.jpg", "r2.jpg"}},
        {"\u2605\u2605\u2605\u2605\u2605 Top Picks", {"G001"}, {"IMG_9.jpg", "s1.jpg"}},
        {"\u2605\u2605\u2605\u2605 Alternates", {"G002"}, {"b2.jpg"}},
        // Group type in the group view, the photo's own category in the photo view.
        {"Stack Groups", {"G001"}, {"s2.jpg"}},
        {"Burst Groups", {"G002", "G003"}, {"b1.jpg"}},
        {"Review", {"G001"}, {"a.jpg", "s3.jpg"}},
        {"Rejects", {"G003"}, {"r1.jpg", "r2.jpg"}},
    };
    for (const Case& c : cases) {
        // The previous round ended in the photo view, so each round first goes back to the groups.
        choose(app->view_mode, "Groups");
        choose(app->filter_var, QString::fromUtf8(c.filter));
        EXPECT_EQ(column(*app, 0), c.groups) << c.filter;
        EXPECT_EQ(counter("Total"), "Total: 9") << c.filter;  // counters ignore the filter

        // Only the view changes here. The filter chosen above must still hold in the other view.
        choose(app->view_mode, "All Photos");
        EXPECT_EQ(column(*app, 3), c.files) << c.filter;
        EXPECT_EQ(counter("Review"), "Review: 2") << c.filter;
    }
}

TEST_F(Table, PhotoViewSortAndCells) {
    install({
        photo("a.jpg", "G002", cat::REVIEW, 40),
        photo("IMG_9.jpg", "", cat::REVIEW, 40),
        photo("Z.jpg", "", cat::REVIEW, 40),
        photo("IMG_10.jpg", "", cat::REVIEW, 40),
        photo("odd.jpg", "", "Unsorted", 40),  // unknown category ranks last
        photo("b.jpg", "G001", cat::REVIEW, 40),
        undecodable("broken.jpg"),
        photo("top.jpg", "", cat::TOP_PICKS, 90),
    });
    // Choosing the view also refills the table, so no separate call is needed after install.
    choose(app->view_mode, "All Photos");

    EXPECT_EQ(app->shown_columns, app->columns_photos);
    EXPECT_EQ(headings(*app), QStringList({"Category", "Confidence", "Group", "File", "Verdict",
                                           "Recommendation", "Why Selected", "Technical Details"}));
    const int widths[] = {135, 82, 58, 175, 92, 130, 330, 210};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(app->tree->columnWidth(i), widths[i]);

    // Inside Review the loose photos come first, then G001 and G002. Names compare by character
    // code: IMG_10 is before IMG_9 because 1 is below 9, and broken.jpg follows Z.jpg because
    // capitals come before small letters.
    EXPECT_EQ(column(*app, 3), QStringList({"top.jpg", "IMG_10.jpg", "IMG_9.jpg", "Z.jpg",
                                                 "broken.jpg", "b.jpg", "a.jpg", "odd.jpg"}));

    // Row 4 is where the order just checked puts broken.jpg. If that order changes, this index and
    // the one in the alignment helper must change with it.
    const auto broken = [&](int col) { return cell(*app, 4, col); };
    const auto broken_alignment = [&](int col) {
        return app->tree->model()->index(4, col).data(Qt::TextAlignmentRole).toInt();
    };
    EXPECT_EQ(broken(0), "Review");
    EXPECT_EQ(broken(1), "Very Low");
    EXPECT_EQ(broken(2), "");
    EXPECT_EQ(broken(4), "") << "no verdict";
    EXPECT_EQ(broken(5), "Review manually");
    // The file that cannot be decoded shows a bare 0 for its scores, while the measured scores in
    // the next check carry one decimal.
    EXPECT_EQ(broken(7), "Score 0 | Sharp 0 | Exp 0 | Noise 0");
    EXPECT_EQ(cell(*app, 0, 7), "Score 90.0 | Sharp 90.0 | Exp 90.0 | Noise 90.0");
    EXPECT_EQ(broken_alignment(1), int(Qt::AlignCenter));
    EXPECT_EQ(broken_alignment(5), int(Qt::AlignLeft | Qt::AlignVCenter));

    // Back to the group view: group layout again.
    choose(app->view_mode, "Groups");
    EXPECT_EQ(app->shown_columns, app->columns_groups);
    // The groups come out sorted although a.jpg of G002 was scanned first, and the six loose
    // photos have no row in this view.
    EXPECT_EQ(column(*app, 0), QStringList({"G001", "G002"}));
}

TEST_F(Table, FillBeforeAnyScanAndWithoutGroups) {
    // Nothing is installed yet. Choosing a filter still runs a full fill, which must cope with no
    // results and write its counters and texts as usual.
    choose(app->filter_var, "Review");
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_EQ(counter("Total"), "Total: 0");
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
    EXPECT_EQ(app->feedback_status->text(), "Select a group to review images.");

    // Both photos are loose, so the group view stays empty and no group becomes current, while the
    // photo view below lists them both.
    install({photo("x.jpg", "", cat::REVIEW, 40), photo("y.jpg", "", cat::REJECTS, 10)});
    choose(app->filter_var, "All");
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_EQ(app->current_group_index, -1);
    choose(app->view_mode, "All Photos");
    EXPECT_EQ(column(*app, 3), QStringList({"x.jpg", "y.jpg"}));
}

TEST_F(Table, SelectingGroupRowsUsesTheFirstRowInTableOrder) {
    install_shoot();
    app->populate_main_table();
    app->tree->clearSelection();  // the fill selected the first group's row
    // The fill also made the first group current. Setting the index to -1 as well ensures that the
    // values checked below come from the selection handler.
    app->scan_review.set_group_index(-1);

    add_row_to_selection(*app, 2);
    EXPECT_EQ(app->current_group_index, 2);
    add_row_to_selection(*app, 1);  // G002 now first of two selected rows
    EXPECT_EQ(app->current_group_index, 1);

    // Rows of a discarded scan lead nowhere.
    app->tree->clearSelection();
    // The results are gone but the table is not refilled, so its old rows can still be selected.
    // The handler has to find no group behind such a row and leave the index at -1.
    app->scan_review.clear();
    add_row_to_selection(*app, 0);
    EXPECT_EQ(app->current_group_index, -1);
}

TEST_F(Table, RowIdsCarryTheFullPath) {
    auto odd = photo("c.jpg", "", cat::REVIEW, 40);
    // The path itself contains the separator. Splitting at the last one, or at each one, would cut
    // the path short.
    odd.file_path = "/shoot/a::b/c.jpg";
    install({odd});
    choose(app->view_mode, "All Photos");
    ASSERT_EQ(row_count(*app), 1);
    EXPECT_EQ(row_id(*app, 0), "photo::/shoot/a::b/c.jpg");
    // The split is made at the first separator, and the separator stays with the first part.
    // Everything after it is returned untouched.
    const auto key = app::split_row_id("photo::/shoot/a::b/c.jpg");
    EXPECT_EQ(key.first, "photo::");
    EXPECT_EQ(key.second, "/shoot/a::b/c.jpg");
    EXPECT_EQ(app::split_row_id("group::G001").second, "G001");
    // An id without a separator gives an empty first part, so it matches neither kind of row.
    EXPECT_EQ(app::split_row_id("nothing").first, "");
}

}  // namespace
}  // namespace cull::test
