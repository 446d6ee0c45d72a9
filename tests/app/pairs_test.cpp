// RAW+JPEG pairs in the window: one row, one card and one preview per pair,
// with its badge, counted once; shown from the companion.
#include <QLabel>
#include <QTest>

#include "app/table/results_model.h"
#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

class PairsTest : public ReviewTest {
protected:
    // A RAW record (no file behind it: the display must use the companion)
    // and its companion, a small JPEG on disk.
    void pair(std::vector<app::PhotoRef>& out, const std::string& stem, double score, const std::string& group) {
        auto raw = std::make_shared<analysis::PhotoResult>(*photo({stem + ".dng", score, group, false}));
        raw->extension = ".dng";
        out.push_back(raw);
        auto companion = std::make_shared<analysis::PhotoResult>(*photo({stem + ".jpg", score, group}));
        companion->why_selected = "Companion of " + stem + ".dng";
        out.push_back(companion);
    }
};

TEST_F(PairsTest, APairIsOneRowOneCardAndOnePreviewWithItsBadge) {
    std::vector<app::PhotoRef> shoot;
    pair(shoot, "a", 80.0, "G001");
    pair(shoot, "b", 70.0, "G001");
    pair(shoot, "c", 60.0, "");
    install(std::move(shoot));
    app->populate_main_table();  // opens G001

    EXPECT_EQ(app->stat_labels.at(QStringLiteral("Total"))->text(), "Total: 3 (6 files)");
    EXPECT_EQ(card_count(), 2) << "the companions have no card";
    EXPECT_TRUE(caption(0)->text().contains("RAW+JPEG")) << caption(0)->text().toStdString();
    EXPECT_EQ(app->current_photo->file_name, "a.dng");
    // The RAW has no file here: what shows is its companion's picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->preview_img.isNull(); }, 5000));
    EXPECT_TRUE(app->preview_name_label->text().startsWith("a.dng   RAW+JPEG"));

    app->view_mode->setCurrentText(QStringLiteral("All Photos"));
    app->populate_main_table();
    QStringList files = column(*app, 3);
    files.sort();
    EXPECT_EQ(files, QStringList({"a.dng  RAW+JPEG", "b.dng  RAW+JPEG", "c.dng  RAW+JPEG"}));
    EXPECT_EQ(app->verdict_counter_label->text(), "Picked 0 \u00B7 Rejected 0 \u00B7 Unflagged 3");
}

// The badge names the companion's kind: HEIF under each of its three names.
TEST(PairBadge, NamesTheCompanionsKind) {
    struct Case {
        const char* extension;
        const char* badge;
    };
    for (const Case& c : {Case{".jpg", "RAW+JPEG"}, Case{".jpeg", "RAW+JPEG"}, Case{".heic", "RAW+HEIF"},
                          Case{".heif", "RAW+HEIF"}, Case{".hif", "RAW+HEIF"}}) {
        auto companion = std::make_shared<analysis::PhotoResult>();
        companion->extension = c.extension;
        EXPECT_EQ(app::pair_badge(companion).toStdString(), c.badge) << c.extension;
    }
    EXPECT_TRUE(app::pair_badge(nullptr).isEmpty());
}

}  // namespace
}  // namespace cull::test
