// The panel's display images: each path is rendered at most once per scan's
// results and kind, failures included, at the box sizes, and a new scan
// renders anew.
#include <QLineEdit>
#include <QTest>

#include "app/display/image_render.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

using app::DisplayKind;
using app::DisplayState;

class ImageCacheTest : public ReviewTest {};

TEST_F(ImageCacheTest, FailureIsCachedAsAnEmptyEntry) {
    const std::string missing = (photos / "missing.jpg").string();
    const long long before = app::display_decode_count();
    const std::vector<app::DisplayKey> both = {{missing, DisplayKind::thumbnail},
                                               {missing, DisplayKind::preview}};
    app->display_images->want(both);
    for (const auto& key : both) {
        const auto entry = app->display_images->lookup(key);
        EXPECT_EQ(entry.state, DisplayState::failed);
        EXPECT_TRUE(entry.pixmap.isNull());
    }
    app->display_images->want(both);
    EXPECT_EQ(app::display_decode_count() - before, 2) << "one decode per size";
}

TEST_F(ImageCacheTest, RendersAtTheBoxSizes) {
    const std::string path = photo({"p.jpg", 60.0, "G001"})->file_path;
    EXPECT_EQ(app::render_for_display({path, DisplayKind::thumbnail}).size(), app::THUMB_BOX);
    EXPECT_EQ(app::render_for_display({path, DisplayKind::preview}).size(), app::PREVIEW_BOX);
    EXPECT_EQ(app::render_for_display({path, DisplayKind::full}).size(), QSize(64, 48))
        << "a full-size image is not boxed";
    EXPECT_TRUE(app::render_for_display({(photos / "none.jpg").string(), DisplayKind::full}).isNull());
}

TEST_F(ImageCacheTest, RendersForTheScreensPixelRatio) {
    const std::string path = photo({"p.jpg", 60.0, "G001"})->file_path;
    struct Case {
        double ratio;
        double expected_ratio;  // below 1 is rendered as 1
    };
    for (const Case c : {Case{2.0, 2.0}, Case{1.5, 1.5}, Case{0.5, 1.0}}) {
        SCOPED_TRACE(c.ratio);
        app::set_display_ratio(c.ratio);
        for (const DisplayKind kind : {DisplayKind::thumbnail, DisplayKind::preview}) {
            const QImage image = app::render_for_display({path, kind});
            const QSize box = app::display_box(kind);
            EXPECT_EQ(image.size(), QSize(qRound(box.width() * c.expected_ratio),
                                          qRound(box.height() * c.expected_ratio)));
            EXPECT_EQ(image.devicePixelRatio(), c.expected_ratio);
            // Laid out at the box's size (to a pixel, for ratios that do not divide it).
            EXPECT_NEAR(image.deviceIndependentSize().width(), box.width(), 1.0);
            EXPECT_NEAR(image.deviceIndependentSize().height(), box.height(), 1.0);
        }
        EXPECT_EQ(app::render_for_display({path, DisplayKind::full}).size(), QSize(64, 48))
            << "the loupe shows the photo's own pixels";
    }
    app::set_display_ratio(1.0);

    // Shown in the window, the images follow the window's screen again.
    app::set_display_ratio(2.0);
    install({photo({"a.jpg", 90.0, "G001"}), photo({"b.jpg", 80.0, "G001"})});
    app->populate_main_table();
    EXPECT_EQ(app::display_ratio(), app->root->devicePixelRatioF());
    EXPECT_EQ(app->preview_img.deviceIndependentSize(), QSizeF(app::PREVIEW_BOX));
}

TEST_F(ImageCacheTest, NoThumbnailIsDecodedTwiceWhileReviewing) {
    install({photo({"a.jpg", 90.0, "G001"}), photo({"b.jpg", 80.0, "G001"}),
             photo({"gone.jpg", 70.0, "G001", false}), photo({"c.jpg", 90.0, "G002"}),
             photo({"d.jpg", 80.0, "G002"})});
    const long long before = app::display_decode_count();

    app->populate_main_table();
    for (int i = 0; i < 3; ++i) caption(i)->click();
    app->select_group_by_index(1);
    app->select_group_by_index(0);
    app->populate_main_table();

    // Thumbnails of the five photos; previews of a, b, gone (shown) and c (G002's pick).
    EXPECT_EQ(app::display_decode_count() - before, 5 + 4);

    // Asking again for what is shown and next renders nothing.
    const long long warm = app::display_decode_count();
    app->request_display_images();
    app->select_group_by_index(1);
    EXPECT_EQ(app::display_decode_count(), warm);
}

TEST_F(ImageCacheTest, ANewScanRendersAgain) {
    install({photo({"a.jpg", 90.0, "G001"}), photo({"b.jpg", 80.0, "G001"})});
    app->populate_main_table();
    ASSERT_GT(app->display_images->cache().size(), 0u);

    // The scan start empties the cache; what was shown is rendered anew.
    app->folder->setText(QString::fromStdString(photos.path().string()));
    use_real_analysis();
    const long long before = app::display_decode_count();
    app->scan_folder();
    EXPECT_EQ(app->display_images->cache().size(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->results.size() == 2; }, 60000));
    app->show_photo(app->results.front(), true);
    EXPECT_GT(app::display_decode_count(), before);
}

}  // namespace
}  // namespace cull::test
