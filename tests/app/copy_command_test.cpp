// The copy command: refusal without results, the confirmation, the export on
// its worker with the outcome boxes, and the progress animation.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "export/output_manifest.h"
#include "app/commands/copy_texts.h"
#include "app/window/preferences.h"
#include "metadata/xmp_packet.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;
using Kind = FakeDialogs::Kind;

// Reads the whole file unformatted, so the bytes of a JPEG reach the XMP reader as they are. A
// file that cannot be opened yields an empty string rather than an error, so callers that care
// check that it exists first.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CopyCommandTest : public ReviewTest {
protected:
    // Three photos: b.jpg and a.jpg share group G001, lone.jpg has no group and carries the Review
    // category. The "3 photos copied" in the outcome texts comes from here, so adding a photo
    // changes those texts.
    void install_shoot() {
        install({photo({"b.jpg", 70.0, "G001"}), photo({"a.jpg", 88.0, "G001"}),
                 photo({"lone.jpg", 77.0, "", true, "Review", "Review"})});
    }
    // Waits for the worker's last post.
    bool wait_for_copy() {
        // Keeps the event loop turning while it waits, because the worker's posts are handled on
        // this thread and a plain sleep would hold them back. The condition is already true when
        // no copy runs, so call it only after the click that starts one. Gives false after 20
        // seconds.
        return QTest::qWaitFor([this] { return app->copies_running == 0; }, 20000);
    }
    // The wording for an output folder that does not exist yet. When the folder is already there
    // the question carries a further paragraph, and the test for that case spells out its text
    // itself.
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

// No answer is queued in yes_no_answers, so the question counts as declined.
TEST_F(CopyCommandTest, AnsweringNoChangesNothing) {
    install_shoot();
    app->folder->setText(QString::fromStdString(photos.path().string()));
    // Both values are taken after the field is filled, so only what the click does can make them
    // differ later.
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
    // The output folder must not be made merely to ask about it.
    EXPECT_FALSE(fs::exists(photos / "_TamselAI_Output"));
}

// An empty path joined with a name is just the name, so the question shows a relative folder. The
// question is declined here, which keeps the test from writing into the working directory.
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
    // Two blanks in front and one behind. Left in, they would become part of the path and the
    // question would not match the output folder below.
    app->folder->setText(QString::fromStdString("  " + elsewhere.path().string() + " "));
    dialogs.yes_no_answers = {true};
    const fs::path output = elsewhere / "_TamselAI_Output";

    app->copy_button->click();
    // The question is asked during the click itself. Nothing up to the wait below runs the event
    // loop, so the starting status and the moving bar can be checked without racing the worker.
    EXPECT_EQ(dialogs.calls.at(0).text, question(output));
    EXPECT_EQ(app->status->text(), "Copying files and creating report...");
    // Asserted rather than expected, since the next line dereferences the pointer.
    ASSERT_TRUE(app->copy_animation);
    EXPECT_TRUE(app->copy_animation->isActive());
    ASSERT_TRUE(wait_for_copy());

    // One question and one outcome box: a successful copy says nothing else.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, Kind::Info);
    EXPECT_EQ(dialogs.calls[1].title, "Done");
    EXPECT_EQ(dialogs.calls[1].text,
              QString::fromStdString("Files copied successfully.\n\n3 photos copied, 0 already there."
                                     "\n\nReport created:\n" +
                                     (output / "TamselAI_Report.csv").string()));
    EXPECT_EQ(app->status->text(), QString::fromStdString("Done. Output folder: " + output.string() +
                                                          "  |  3 photos copied, 0 already there"));
    EXPECT_FALSE(app->copy_animation->isActive());
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0) << "the bar ends full, not mid-animation";
    EXPECT_TRUE(fs::exists(output / "TamselAI_Report.csv"));
    // The photo without a group lands in the folder of its category, here Review.
    EXPECT_TRUE(fs::exists(output / "05_Review" / "lone.jpg"));
    EXPECT_TRUE(fs::exists(photos / "a.jpg")) << "originals stay";
}

TEST_F(CopyCommandTest, ConfirmationSaysWhenTheFieldNoLongerNamesTheScannedFolder) {
    // The field is filled before the results are installed, which makes it the scanned folder.
    // Tests that install with an empty field and fill it afterwards get the plain question,
    // without the notice checked here.
    app->folder->setText(QString::fromStdString(photos.path().string()));
    install_shoot();
    struct Case {
        std::string field;
        bool says_so;
    };
    TempDir elsewhere;
    // The notice depends on whether both paths mean the same folder, not on equal text: a trailing
    // slash stays silent, while another folder or an empty field is reported.
    const Case cases[] = {
        {photos.path().string(), false},
        {photos.path().string() + "/", false},  // the same folder, spelled otherwise
        {elsewhere.path().string(), true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The fake keeps every call, so the list is emptied to make calls[0] this case's question.
        dialogs.calls.clear();
        app->folder->setText(QString::fromStdString(c.field));
        app->copy_button->click();
        ASSERT_EQ(dialogs.calls.size(), 1u);
        // Joining also absorbs the trailing slash: "/p/" and "/p" both give "/p/_TamselAI_Output".
        // The empty field gives the relative name alone.
        const fs::path output = fs::path(c.field) / "_TamselAI_Output";
        const QString expected =
            c.says_so ? QString::fromStdString("The folder field names " + c.field +
                                               "; the photos of the last scan, of " + photos.path().string() +
                                               ", will be copied there.\n\n") +
                            question(output)
                      : question(output);
        EXPECT_EQ(dialogs.calls[0].text, expected);
    }
}

// Runs scan and copy end to end, so the results come from files on disk instead of install_shoot.
TEST_F(CopyCommandTest, CopiesAScannedFolder) {
    // Three frames of a burst and one odd one out, scanned for real.
    for (int i = 0; i < 3; ++i)
        write_image(photos / ("burst_" + std::to_string(i) + ".jpg"),
                    make_rgb(320, 240, [i](int x, int y) {
                        // Red runs from 0 to 254 across the width (319 * 255 / 320 = 254). Green
                        // is y + i, at most 239 + 2 = 241, so it never overflows a byte. The three
                        // frames differ by one green level per step, close enough to pass for a
                        // burst.
                        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 255 / 320),
                                                           static_cast<std::uint8_t>(y + i), 60};
                    }));
    write_image(photos / "other.png", make_rgb(320, 240, [](int x, int y) {
                    // The mask keeps the value in a byte, as x alone can reach 319: at x = 319, y
                    // = 0 the red is 63. The resulting pattern looks nothing like the smooth
                    // gradients of the burst.
                    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((x ^ y) & 255), 10, 200};
                }));
    app->folder->setText(QString::fromStdString(photos.path().string()));
    use_real_analysis();
    app->scan_folder();
    // Waits for all four results, since the copy command works on what the scan left in the
    // window. The limit is generous because real images are analysed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->results.size() == 4; }, 60000));

    dialogs.yes_no_answers = {true};
    app->copy_button->click();
    ASSERT_TRUE(wait_for_copy());

    const fs::path output = photos / "_TamselAI_Output";
    // The list was not cleared after the scan, so a count of two also shows that the scan itself
    // raised no dialog.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].title, "Done");
    EXPECT_EQ(dialogs.calls[1].text,
              QString::fromStdString("Files copied successfully.\n\n4 photos copied, 0 already there."
                                     "\n\nReport created:\n" +
                                     (output / "TamselAI_Report.csv").string()));
    EXPECT_EQ(app->status->text(), QString::fromStdString("Done. Output folder: " + output.string() +
                                                          "  |  4 photos copied, 0 already there"));
    int copied = 0;
    int sidecars = 0;
    // Walks every subfolder, because which category folder a photo lands in depends on the real
    // analysis and is not fixed here. The report and the manifest are the export's own files and
    // are left out of both counts.
    for (const auto& entry : fs::recursive_directory_iterator(output)) {
        if (!entry.is_regular_file() || entry.path().filename() == "TamselAI_Report.csv" ||
            entry.path().filename() == exporting::MANIFEST_FILE_NAME)
            continue;
        // The conditional picks which counter to increment. Only the last extension counts, so
        // "burst_0.jpg.xmp" is a sidecar and not a photo.
        ++(entry.path().extension() == ".xmp" ? sidecars : copied);
    }
    EXPECT_EQ(copied, 4);
    EXPECT_EQ(sidecars, 4) << "one sidecar per copy by default";
}

TEST_F(CopyCommandTest, FailingExportShowsItsMessageAndStopsTheAnimation) {
    install_shoot();
    // A file where the photo folder should be: the output folder cannot be made.
    write_bytes(photos / "not_a_folder", "x");
    // The question is still asked for such a path; the failure shows only once the worker tries to
    // write.
    app->folder->setText(QString::fromStdString((photos / "not_a_folder").string()));
    dialogs.yes_no_answers = {true};

    app->copy_button->click();
    ASSERT_TRUE(wait_for_copy());

    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, Kind::Error);
    EXPECT_EQ(dialogs.calls[1].title, "Copy failed");
    // Only the offending path is required in the message, not its full wording.
    EXPECT_TRUE(dialogs.calls[1].text.contains("not_a_folder")) << dialogs.calls[1].text.toStdString();
    // A failure leaves the starting text in the status line; the error box alone carries the
    // outcome.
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
    // Waits for a change instead of a fixed time, so a slow timer does not fail the test.
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->progress_value() != 99.5; }, 5000));
    const double moved = app->progress_value();
    EXPECT_LT(moved, 99.5) << "wrapped past 100";
    EXPECT_GT(moved, 0.0);
    // A second export keeps the bar moving until the last one ends, whose
    // outcome the bar then shows.
    app->start_copy_animation();
    // Two starts need two stops. The first stop reports a failure and leaves the timer running;
    // the second reports success and ends it, and the full bar comes from that last outcome.
    app->stop_copy_animation(false);
    EXPECT_TRUE(app->copy_animation->isActive());
    app->stop_copy_animation(true);
    EXPECT_FALSE(app->copy_animation->isActive());
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0);
}

// Clicks four times on one window: declined, ticked but declined, ticked and confirmed, and a last
// time to see what was remembered. The dialog lists are never cleared, so the indexes below count
// across all the clicks.
TEST_F(CopyCommandTest, ConfirmationSaysWhatTheOutputFolderHoldsAndRemembersTheXmpChoice) {
    install_shoot();
    app->folder->setText(QString::fromStdString(photos.path().string()));
    const fs::path output = photos / "_TamselAI_Output";
    // An earlier export: two files in category folders and the report.
    write_bytes(output / "05_Review" / "lone.jpg", "an older, different photo");
    write_bytes(output / "01_Top_Picks" / "x.jpg.xmp", "<x/>");
    write_bytes(output / "TamselAI_Report.csv", "old");

    app->copy_button->click();  // declined
    ASSERT_EQ(dialogs.calls.size(), 1u);
    // The count of 3 takes in the subfolders and includes the sidecar and the report, not just
    // photos.
    EXPECT_EQ(dialogs.calls[0].text,
              QString::fromStdString(
                  "This will copy files into:\n\n" + output.string() +
                  "\n\nThis folder already exists and holds 3 files. Nothing in it will be "
                  "replaced: photos already copied there are passed over, and a different photo "
                  "whose name is taken is copied as \"name (2)\".\n\nOriginals will not be moved "
                  "or deleted. Continue?"));
    // Each question offers two tick boxes, embedding first and sorting second. The recorded lists
    // grow by two with every question.
    ASSERT_EQ(dialogs.option_labels.size(), 2u);
    EXPECT_EQ(dialogs.option_labels[0],
              "Embed XMP in JPEG, TIFF, PNG and WebP copies (instead of sidecar files)");
    EXPECT_FALSE(dialogs.option_shown[0]) << "off by default";
    EXPECT_TRUE(dialogs.option_labels[1].startsWith("Sort by my verdicts"));
    EXPECT_FALSE(dialogs.option_shown[1]) << "off by default";

    // Ticked but declined: not remembered, nothing written.
    dialogs.option_answers = {true};
    app->copy_button->click();
    EXPECT_FALSE(app::preferences::embed_xmp());
    // None of the files written above lie in this folder, so finding it would mean that the
    // declined copy had run.
    EXPECT_FALSE(fs::exists(output / "02_Alternates"));

    // Ticked and confirmed: remembered for the next copy.
    dialogs.option_answers = {true};
    dialogs.yes_no_answers = {true};
    app->copy_button->click();
    ASSERT_TRUE(wait_for_copy());
    EXPECT_TRUE(app::preferences::embed_xmp());
    // 25 is the length of the text written into lone.jpg above, so the old file still has its
    // size.
    EXPECT_EQ(fs::file_size(output / "05_Review" / "lone.jpg"), 25u) << "nothing replaced";
    // The other photo of that name went in beside it, its XMP embedded.
    const fs::path renamed = output / "05_Review" / "lone (2).jpg";
    ASSERT_TRUE(fs::exists(renamed));
    // Embedding takes the place of the sidecar: a copy has one or the other.
    EXPECT_FALSE(fs::exists(output / "05_Review" / "lone (2).jpg.xmp"));
    EXPECT_EQ(metadata::read_embedded(read_bytes(renamed)).rating, 0) << "Review";
    // Three questions and one outcome box so far, so calls[3] is the outcome of the confirmed
    // copy.
    ASSERT_EQ(dialogs.calls.size(), 4u);
    EXPECT_TRUE(dialogs.calls[3].text.contains(QString::fromStdString(
        "\n\nCopied under another name (the name was taken):\n" + (photos / "lone.jpg").string() +
        "  as  lone (2).jpg\n")))
        << dialogs.calls[3].text.toStdString();
    EXPECT_TRUE(app->status->text().endsWith("3 photos copied, 0 already there, 1 under another name"));

    app->copy_button->click();
    // The last two entries belong to the latest question: size() - 2 is the embed option and
    // back() is the sort option, which was never ticked.
    EXPECT_TRUE(dialogs.option_shown[dialogs.option_shown.size() - 2]) << "embed remembered";
    EXPECT_FALSE(dialogs.option_shown.back());
}

TEST_F(CopyCommandTest, TheReviewersPickGoesIntoTheCopiesXmp) {
    install_shoot();
    app->folder->setText(QString::fromStdString(photos.path().string()));
    app->populate_main_table();  // opens G001: a.jpg is the AI pick
    // Needs the group opened by the line before, as the cards belong to the open group. Recording
    // the pick raises a box of its own, so this test does not count dialogs.
    use_this(1)->click();        // b.jpg instead
    dialogs.yes_no_answers = {true};
    app->copy_button->click();
    ASSERT_TRUE(wait_for_copy());

    // Both frames of the group are copied to the same folder, each with its own sidecar, so the
    // pick shows in the metadata rather than in the location.
    const fs::path group = photos / "_TamselAI_Output" / "03_Burst_Groups" / "G001";
    const metadata::XmpFields chosen = metadata::read_sidecar_text(read_bytes(group / "b.jpg.xmp"));
    const metadata::XmpFields overruled = metadata::read_sidecar_text(read_bytes(group / "a.jpg.xmp"));
    EXPECT_EQ(chosen.rating, 5);
    EXPECT_EQ(chosen.label, "Green");
    // The overruled AI pick only has to lose the top rating and the green label; which lower
    // values it gets is left open.
    EXPECT_LE(overruled.rating, 4);
    EXPECT_NE(overruled.label, "Green");
}

TEST(CopyTexts, FolderCountsAndOutcome) {
    TempDir dir;
    // An absent folder gives nullopt rather than 0, which keeps "not there" apart from "there but
    // empty".
    EXPECT_EQ(app::files_in_folder(dir / "absent"), std::nullopt);
    write_bytes(dir / "file", "x");
    EXPECT_EQ(app::files_in_folder(dir / "file"), std::nullopt) << "a file is no folder";
    EXPECT_EQ(app::files_in_folder(dir.path()), 1u);
    // The trailing full stop and blank pin the singular: "1 files" would not match.
    EXPECT_TRUE(app::copy_question_text("out", 1u).contains("holds 1 file. "));

    app::CopySummary s;
    // With the other counts at zero only the "already there" part is still printed; the remaining
    // parts appear once they are above zero.
    s.copied = 1;
    EXPECT_EQ(app::copy_done_text(s, "r.csv"),
              "Files copied successfully.\n\n1 photo copied, 0 already there.\n\nReport created:\nr.csv");
    EXPECT_EQ(app::copy_done_status(s, "/o"), "Done. Output folder: /o  |  1 photo copied, 0 already there");

    s.copied = 12;
    s.already_there = 3;
    s.missing = 1;
    // Each pair is source, then copy. The text shows the source with its full path but only the
    // file name of the copy.
    s.renamed = {{"/p/b/IMG_1.jpg", "/o/05_Review/IMG_1 (2).jpg"}};
    s.sidecars_not_written = {"/o/03_Burst_Groups/G001/IMG_2.CR2.xmp", "/o/05_Review/IMG_3.xmp"};
    EXPECT_EQ(app::copy_done_text(s, "r.csv"),
              "Files copied successfully.\n\n12 photos copied, 3 already there, 1 under another name, "
              "1 no longer found, 2 sidecars not written.\n\n"
              "Copied under another name (the name was taken):\n/p/b/IMG_1.jpg  as  IMG_1 (2).jpg\n\n"
              "Sidecars not written (the name was taken):\n/o/03_Burst_Groups/G001/IMG_2.CR2.xmp\n"
              "/o/05_Review/IMG_3.xmp\n\nReport created:\nr.csv");
    EXPECT_EQ(app::copy_done_status(s, "/o"),
              "Done. Output folder: /o  |  12 photos copied, 3 already there, 1 under another name, "
              "1 no longer found, 2 sidecars not written");

    // Long lists are cut after eight entries.
    s.renamed.assign(10, {"/p/x.jpg", "/o/x (2).jpg"});
    const QString text = app::copy_done_text(s, "r.csv");
    EXPECT_EQ(text.count(QStringLiteral("  as  ")), 8);
    EXPECT_TRUE(text.contains("\n... and 2 more\n"));
    EXPECT_EQ(app::copy_done_details(s), "") << "nothing held back";

    // A re-export says what it brought up to date, and lists every file it
    // could not, whole, apart from the box's text.
    app::CopySummary again;
    // A fresh summary, so that no counts from above leak in. Nothing is newly copied, yet "0
    // photos copied" is still stated.
    again.already_there = 419;
    again.moved = 2;
    again.sidecars_written = 2;
    again.sidecars_updated = 3;
    for (int i = 0; i < 30; ++i)
        again.not_up_to_date.emplace_back("/o/05_Review/IMG_" + std::to_string(i) + ".xmp",
                                          "the file at the sidecar's name is not an XMP packet");
    // The box gives only the number of files that failed; their names and reasons go to the
    // details, which keeps the box short for 30 of them.
    const QString done = app::copy_done_text(again, "r.csv");
    EXPECT_EQ(done, "Files copied successfully.\n\n0 photos copied, 419 already there.\n\n"
                    "Brought up to date: 2 moved to the folder they now belong in; sidecars: 2 written, 3 updated."
                    "\n\n30 files could not be brought up to date: see the details.\n\nReport created:\nr.csv");
    const QString details = app::copy_done_details(again);
    // Thirty lines joined by 29 line breaks, with none after the last.
    EXPECT_EQ(details.count(QLatin1Char('\n')), 29) << "all 30, none cut";
    EXPECT_TRUE(details.startsWith("/o/05_Review/IMG_0.xmp: the file at the sidecar's name is not an XMP packet"));
}

}  // namespace
}  // namespace cull::test
