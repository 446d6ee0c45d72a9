// The thumbnail and preview caches: each path is rendered at most once per
// scan's results, failures included, and a warm group renders nothing.
#include <QLineEdit>
#include <QTest>

#include "app/image_render.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

class ImageCacheTest : public ReviewTest {};

TEST_F(ImageCacheTest, FailureIsCachedAsAnEmptyEntry) {
    const std::string missing = (photos / "missing.jpg").string();
    const long long before = app::display_decode_count();

    EXPECT_TRUE(app->get_thumb(missing).isNull());
    EXPECT_TRUE(app->get_preview(missing).isNull());
    ASSERT_TRUE(app->thumb_cache.contains(missing));
    ASSERT_TRUE(app->preview_cache.contains(missing));
    EXPECT_TRUE(app->get_thumb(missing).isNull());
    EXPECT_TRUE(app->get_preview(missing).isNull());
    EXPECT_EQ(app::display_decode_count() - before, 2) << "one decode per size";
}

TEST_F(ImageCacheTest, RendersAtTheBoxSizes) {
    const std::string path = photo({"p.jpg", 60.0, "G001"})->file_path;
    EXPECT_EQ(app->get_thumb(path).size(), app::THUMB_BOX);
    EXPECT_EQ(app->get_preview(path).size(), app::PREVIEW_BOX);
}

TEST_F(ImageCacheTest, NoThumbnailIsDecodedTwiceWhileReviewing) {
    install({photo({"a.jpg", 90.0, "G001"}), photo({"b.jpg", 80.0, "G001"}),
             photo({"gone.jpg", 70.0, "G001", false}), photo({"c.jpg", 90.0, "G002"}),
             photo({"d.jpg", 80.0, "G002"})});
    const long long before = app::display_decode_count();

    app->populate_main_table();
    QTest::qWait(250);  // own and neighbour pre-warm timers
    for (int i = 0; i < 3; ++i) caption(i)->click();
    app->select_group_by_index(1);
    app->select_group_by_index(0);
    QTest::qWait(250);
    app->populate_main_table();

    // Thumbnails of the five photos; previews of a, b, gone (shown) and c (G002's pick).
    EXPECT_EQ(app::display_decode_count() - before, 5 + 4);

    // A group whose images are all cached renders nothing.
    const long long warm = app::display_decode_count();
    app->prewarm_group_cache(app->group_summaries[0]);
    app->prewarm_group_cache(app->group_summaries[1]);
    app->prewarm_group_cache(nullptr);
    EXPECT_EQ(app::display_decode_count(), warm);
}

TEST_F(ImageCacheTest, ANewScanRendersAgain) {
    install({photo({"a.jpg", 90.0, "G001"}), photo({"b.jpg", 80.0, "G001"})});
    app->populate_main_table();
    ASSERT_FALSE(app->thumb_cache.empty());

    // The scan start empties both caches; what was shown is rendered anew.
    app->folder->setText(QString::fromStdString(photos.path().string()));
    use_real_analysis();
    const long long before = app::display_decode_count();
    app->scan_folder();
    EXPECT_TRUE(app->thumb_cache.empty());
    EXPECT_TRUE(app->preview_cache.empty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->results.size() == 2; }, 60000));
    app->show_photo(app->results.front(), true);
    EXPECT_GT(app::display_decode_count(), before);
}

}  // namespace
}  // namespace cull::test
