// The copy command: refusal without results, the confirmation, the export on
// its worker with the outcome boxes, and the progress animation.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "review_fixture.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;
using Kind = FakeDialogs::Kind;

class CopyCommandTest : public ReviewTest {
protected:
    void install_shoot() {
        install({photo({"b.jpg", 70.0, "G001"}), photo({"a.jpg", 88.0, "G001"}),
                 photo({"lone.jpg", 77.0, "", true, "Review", "Review"})});
    }
    // Waits for the worker's last post.
    bool wait_for_copy() {
        return QTest::qWaitFor([this] { return app->copies_running == 0; }, 20000);
    }
    QString question(const fs::path& output) const {
        return QString::fromStdString("This will copy files into:\n\n" + output.string() +
                                      "\n\nOriginals will not be moved or deleted. Continue?");
    }
};

TEST_F(CopyCommandTest, NoResultsBeforeAnyScan) {
    app->copy_button->click();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, Kind::Error);
    EXPECT_EQ(dialogs.calls[0].title, "No results");
    EXPECT_EQ(dialogs.calls[0].text, "Scan a folder first.");
}

TEST_F(CopyCommandTest, AnsweringNoChangesNothing) {
    install_shoot();
    app->folder->setText(QString::fromStdString(photos.path().string()));
    const QString status = app->status->text();
    const int progress = app->progress->value();

    app->copy_button->click();

    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, Kind::Question);
    EXPECT_EQ(dialogs.calls[0].title, "Copy files?");
    EXPECT_EQ(dialogs.calls[0].text, question(photos / "_TamselAI_Output"));
    EXPECT_EQ(app->status->text(), status);
    EXPECT_EQ(app->progress->value(), progress);
    EXPECT_EQ(app->copies_running, 0);
    EXPECT_FALSE(fs::exists(photos / "_TamselAI_Output"));
}

TEST_F(CopyCommandTest, EmptyFolderFieldNamesTheRelativeOutputFolder) {
    install_shoot();
    app->copy_button->click();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, question("_TamselAI_Output"));
}

TEST_F(CopyCommandTest, CopiesIntoTheFolderNamedInTheFieldAndReportsDone) {
    install_shoot();
    // The field is trimmed; it names the folder now in it, not the scanned one.
    TempDir elsewhere;
    app->folder->setText(QString::fromStdString("  " + elsewhere.path().string() + " "));
    dialogs.yes_no_answers = {true};
    const fs::path output = elsewhere / "_TamselAI_Output";

    app->copy_button->click();
    EXPECT_EQ(dialogs.calls.at(0).text, question(output));
    EXPECT_EQ(app->status->text(), "Copying files and creating report...");
    ASSERT_TRUE(app->copy_animation);
    EXPECT_TRUE(app->copy_animation->isActive());
    ASSERT_TRUE(wait_for_copy());

    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, Kind::Info);
    EXPECT_EQ(dialogs.calls[1].title, "Done");
    EXPECT_EQ(dialogs.calls[1].text,
              QString::fromStdString("Files copied successfully.\n\nReport created:\n" +
                                     (output / "TamselAI_Report.csv").string()));
    EXPECT_EQ(app->status->text(), QString::fromStdString("Done. Output folder: " + output.string()));
    EXPECT_FALSE(app->copy_animation->isActive());
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0) << "the bar ends full, not mid-animation";
    EXPECT_TRUE(fs::exists(output / "TamselAI_Report.csv"));
    EXPECT_TRUE(fs::exists(output / "05_Review" / "lone.jpg"));
    EXPECT_TRUE(fs::exists(photos / "a.jpg")) << "originals stay";
}

TEST_F(CopyCommandTest, CopiesAScannedFolder) {
    // Three frames of a burst and one odd one out, scanned for real.
    for (int i = 0; i < 3; ++i)
        write_image(photos / ("burst_" + std::to_string(i) + ".jpg"),
                    make_rgb(320, 240, [i](int x, int y) {
                        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 255 / 320),
                                                           static_cast<std::uint8_t>(y + i), 60};
                    }));
    write_image(photos / "other.png", make_rgb(320, 240, [](int x, int y) {
                    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((x ^ y) & 255), 10, 200};
                }));
    app->folder->setText(QString::fromStdString(photos.path().string()));
    use_real_analysis();
    app->scan_folder();
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->results.size() == 4; }, 60000));

    dialogs.yes_no_answers = {true};
    app->copy_button->click();
    ASSERT_TRUE(wait_for_copy());

    const fs::path output = photos / "_TamselAI_Output";
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].title, "Done");
    EXPECT_EQ(dialogs.calls[1].text,
              QString::fromStdString("Files copied successfully.\n\nReport created:\n" +
                                     (output / "TamselAI_Report.csv").string()));
    EXPECT_EQ(app->status->text(), QString::fromStdString("Done. Output folder: " + output.string()));
    int copied = 0;
    for (const auto& entry : fs::recursive_directory_iterator(output))
        if (entry.is_regular_file() && entry.path().filename() != "TamselAI_Report.csv" &&
            entry.path().extension() != ".xmp")
            ++copied;
    EXPECT_EQ(copied, 4);
}

TEST_F(CopyCommandTest, FailingExportShowsItsMessageAndStopsTheAnimation) {
    install_shoot();
    // A file where the photo folder should be: the output folder cannot be made.
    write_bytes(photos / "not_a_folder", "x");
    app->folder->setText(QString::fromStdString((photos / "not_a_folder").string()));
    dialogs.yes_no_answers = {true};

    app->copy_button->click();
    ASSERT_TRUE(wait_for_copy());

    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, Kind::Error);
    EXPECT_EQ(dialogs.calls[1].title, "Copy failed");
    EXPECT_TRUE(dialogs.calls[1].text.contains("not_a_folder")) << dialogs.calls[1].text.toStdString();
    EXPECT_EQ(app->status->text(), "Copying files and creating report...");
    EXPECT_FALSE(app->copy_animation->isActive());
    EXPECT_DOUBLE_EQ(app->progress_value(), 0.0) << "the bar ends empty on a failure";
}

TEST_F(CopyCommandTest, AnimationMovesTheBarAndWrapsAround) {
    install_shoot();
    app->folder->setText(QString::fromStdString(photos.path().string()));
    // From 99.5 every step lands strictly between 0 and 99.5 once it has
    // wrapped, however many ticks a loaded machine lets through.
    app->set_progress(99.5);
    app->start_copy_animation();
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->progress_value() != 99.5; }, 5000));
    const double moved = app->progress_value();
    EXPECT_LT(moved, 99.5) << "wrapped past 100";
    EXPECT_GT(moved, 0.0);
    // A second export keeps the bar moving until the last one ends, whose
    // outcome the bar then shows.
    app->start_copy_animation();
    app->stop_copy_animation(false);
    EXPECT_TRUE(app->copy_animation->isActive());
    app->stop_copy_animation(true);
    EXPECT_FALSE(app->copy_animation->isActive());
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0);
}

}  // namespace
}  // namespace cull::test
