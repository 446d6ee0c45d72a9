#include "export/copy_recommended.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "analysis/vocabulary.h"
#include "export/output_layout.h"
#include "export/output_manifest.h"
#include "export/report.h"
#include "export_test_util.h"
#include "support/fixtures.h"

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;
namespace category = analysis::category;
using analysis::PhotoResult;
using analysis::Score;
using test_util::slurp;
using test_util::tree;

PhotoResult record(const fs::path& path, std::string_view cat, std::string group = "",
                   std::string why = "Sharp and well exposed") {
    const double s = 70.0;
    return PhotoResult{path.string(), path.filename().string(), path.extension().string(),
                       4000, 3000, Score::measured(s), Score::measured(s), Score::measured(s),
                       Score::measured(s), Score::measured(s), "Very High", std::move(group),
                       std::string(cat), "Top pick", std::move(why), "test record"};
}

PhotoResult undecodable(const fs::path& path) {
    return PhotoResult{path.string(), path.filename().string(), path.extension().string(),
                       0, 0, Score{}, Score{}, Score{}, Score{}, Score{}, "Very Low", "",
                       std::string(category::REVIEW), "Review manually", "Could not be decoded",
                       "Unreadable file"};
}

// The copies alone: what these tests look at is where photos land.
fs::path copy_plain(const std::vector<PhotoResult>& records, const fs::path& out) {
    ExportOptions options;
    options.xmp = XmpMode::none;
    return export_photos(records, out, options).report;
}

std::string failure_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// One shoot covering the placement rules: a burst and a stack group split
// over several categories, same-named photos from two sub-folders, a deleted
// photo, links, an undecodable file, unknown categories, commas in texts and
// a file larger than one copy chunk.
TEST(CopyRecommended, FixtureTreeLandsWhereItBelongs) {
    test::TempDir dir;
    const fs::path shoot = dir / "shoot";
    const fs::path out = dir / "shoot" / "_TamselAI_Output";
    auto src = [&](const std::string& rel, const std::string& content) {
        test::write_bytes(shoot / rel, content);
        return shoot / rel;
    };
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);

    fs::create_directories(shoot / "links");
    fs::create_symlink(shoot / "a" / "IMG_0001.JPG", shoot / "links" / "linked.jpg");
    fs::create_symlink(shoot / "nowhere.jpg", shoot / "links" / "broken.jpg");

    const std::vector<PhotoResult> records = {
        record(src("a/IMG_0001.JPG", "first 0001"), category::TOP_PICKS),
        record(src("b/IMG_0001.JPG", "second 0001"), category::TOP_PICKS),
        record(src("burst/B1.jpg", "b1"), category::TOP_PICKS, "G003"),
        record(src("burst/B2.jpg", "b2"), category::ALTERNATES, "G003"),
        record(src("burst/B3.jpg", "b3"), category::BURST_GROUPS, "G003"),
        record(src("burst/B4.jpg", "b4"), category::BURST_GROUPS, "G003"),
        record(src("stack/S1.tif", "s1"), category::TOP_PICKS, "G007"),
        record(src("stack/S2.tif", "s2"), category::STACK_GROUPS, "G007"),
        record(src("stack/S3.tif", "s3"), category::REVIEW, "G007"),
        record(src("loose/L1.png", "l1"), category::BURST_GROUPS),
        undecodable(src("bad.jpg", "not a jpeg")),
        record(shoot / "gone.jpg", category::BURST_GROUPS, "G009"),
        record(src("odd/K1.jpg", "k1"), "Keepers"),
        record(src("odd/K2.jpg", "k2"), ""),
        record(src("comma, dir/C1.jpg", "c1"), category::ALTERNATES, "",
               "Sharp, bright, \"clean\""),
        record(shoot / "links" / "linked.jpg", category::REVIEW),
        record(shoot / "links" / "broken.jpg", category::REVIEW),
        record(src("big.dng", big), category::TOP_PICKS),
    };
    // Times with nanoseconds and unusual permission bits on one source.
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (shoot / "burst/B1.jpg").c_str(), times, 0), 0);
    fs::permissions(shoot / "burst/B1.jpg", fs::perms(0640));

    const fs::path report = copy_plain(records, out);

    EXPECT_EQ(report, out / REPORT_FILE_NAME);
    // Times first: reading the copy below moves its access time.
    struct stat st {};
    ASSERT_EQ(::stat((out / "01_Top_Picks/B1.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 123456789);
    const std::map<std::string, std::string> files = {
        {"01_Top_Picks/IMG_0001.JPG", "first 0001"},
        // Its name is taken by a different photo: copied under the next free name.
        {"01_Top_Picks/IMG_0001 (2).JPG", "second 0001"},
        {"01_Top_Picks/B1.jpg", "b1"},
        {"01_Top_Picks/S1.tif", "s1"},
        {"01_Top_Picks/big.dng", big},
        {"02_Alternates/B2.jpg", "b2"},
        {"02_Alternates/C1.jpg", "c1"},
        {"03_Burst_Groups/G003/B3.jpg", "b3"},
        {"03_Burst_Groups/G003/B4.jpg", "b4"},
        {"03_Burst_Groups/L1.png", "l1"},
        {"04_Stack_Groups/G007/S2.tif", "s2"},
        {"05_Review/S3.tif", "s3"},
        {"05_Review/bad.jpg", "not a jpeg"},
        {"05_Review/K1.jpg", "k1"},
        {"05_Review/K2.jpg", "k2"},
        {"05_Review/linked.jpg", "first 0001"},
    };
    std::set<std::string> expected = {"01_Top_Picks/",    "02_Alternates/", "03_Burst_Groups/",
                                      "03_Burst_Groups/G003/", "04_Stack_Groups/",
                                      "04_Stack_Groups/G007/", "05_Review/", "06_Rejects/",
                                      REPORT_FILE_NAME, MANIFEST_FILE_NAME};
    for (const auto& [rel, content] : files) {
        expected.insert(rel);
        EXPECT_EQ(slurp(out / rel), content) << rel;
    }
    // Exactly these: no temporary file left, no folder for the deleted
    // photo's group, nothing for the broken link.
    EXPECT_EQ(tree(out), expected);
    EXPECT_FALSE(fs::is_symlink(out / "05_Review/linked.jpg"));


    // One row per record, skipped ones included.
    const std::string text = slurp(report);
    EXPECT_EQ(text, report_text(records));
    EXPECT_NE(text.find("\"" + (shoot / "comma, dir/C1.jpg").string() + "\""), std::string::npos);
    EXPECT_NE(text.find("\"Sharp, bright, \"\"clean\"\"\""), std::string::npos);
    EXPECT_NE(text.find(",\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85 Top Picks,"),
              std::string::npos);
    EXPECT_NE(text.find("bad.jpg,.jpg,0,0,0,0,0,0,0,Very Low,,Review,Review manually,"),
              std::string::npos);
    EXPECT_NE(text.find((shoot / "gone.jpg").string()), std::string::npos);
}

// A second export after a new scan: a photo changed since keeps its old
// copy and gets a new one; a photo whose category changed has its copy
// moved (under the next free name, as the user's own file holds its name);
// nothing else is touched, and the report is replaced.
TEST(CopyRecommended, ReExportKeepsEarlierCopiesAndReplacesReport) {
    test::TempDir dir;
    const fs::path out = dir / "out";
    test::write_bytes(dir / "X.jpg", "x v1");
    test::write_bytes(dir / "Y.jpg", "y v1");
    copy_plain({record(dir / "X.jpg", category::ALTERNATES),
                record(dir / "Y.jpg", category::TOP_PICKS)},
               out);

    // Someone else's file already holds Y's name in its new folder.
    test::write_bytes(out / "06_Rejects/Y.jpg", "not ours");
    const struct timespec times[2] = {{1100000000, 5}, {1100000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (out / "06_Rejects/Y.jpg").c_str(), times, 0), 0);
    test::write_bytes(dir / "X.jpg", "x v2");

    const std::vector<PhotoResult> rescan = {record(dir / "X.jpg", category::TOP_PICKS),
                                             record(dir / "Y.jpg", category::REJECTS)};
    copy_plain(rescan, out);

    EXPECT_EQ(slurp(out / "02_Alternates/X.jpg"), "x v1");
    EXPECT_EQ(slurp(out / "01_Top_Picks/X.jpg"), "x v2");
    EXPECT_FALSE(fs::exists(out / "01_Top_Picks/Y.jpg"));
    EXPECT_EQ(slurp(out / "06_Rejects/Y.jpg"), "not ours");
    EXPECT_EQ(slurp(out / "06_Rejects/Y (2).jpg"), "y v1");
    struct stat st {};
    ASSERT_EQ(::stat((out / "06_Rejects/Y.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 5);
    EXPECT_EQ(slurp(out / REPORT_FILE_NAME), report_text(rescan));
}

// Whatever already stands at a destination is left exactly as it was, a
// link is never followed, and a dangling link is not written through; the
// photo goes under the next free name.
TEST(CopyRecommended, ExistingDestinationOfAnyKindStaysAsItWas) {
    test::TempDir dir;
    const fs::path out = dir / "out";
    const fs::path top = out / "01_Top_Picks";
    std::vector<PhotoResult> records;
    for (const char* name : {"file.jpg", "folder.jpg", "to_file.jpg", "to_folder.jpg", "dangling.jpg"}) {
        test::write_bytes(dir / "src" / name, std::string("new ") + name);
        records.push_back(record(dir / "src" / name, category::TOP_PICKS));
    }
    test::write_bytes(top / "file.jpg", "old file");
    fs::create_directories(top / "folder.jpg");
    test::write_bytes(dir / "elsewhere" / "target.jpg", "old target");
    fs::create_directories(dir / "elsewhere" / "dir");
    fs::create_symlink(dir / "elsewhere" / "target.jpg", top / "to_file.jpg");
    fs::create_symlink(dir / "elsewhere" / "dir", top / "to_folder.jpg");
    fs::create_symlink(dir / "elsewhere" / "missing.jpg", top / "dangling.jpg");
    const auto before = tree(dir.path());

    copy_plain(records, out);

    auto after = tree(dir.path());
    after.erase("out/" + std::string(REPORT_FILE_NAME));
    after.erase("out/" + std::string(MANIFEST_FILE_NAME));
    for (const PhotoResult& r : records) {
        const std::string renamed = fs::path(r.file_name).stem().string() + " (2).jpg";
        EXPECT_EQ(slurp(top / renamed), "new " + r.file_name);
        after.erase("out/01_Top_Picks/" + renamed);
    }
    for (const auto& f : CATEGORY_FOLDERS)
        if (f.folder != "01_Top_Picks") after.erase("out/" + std::string(f.folder) + "/");
    EXPECT_EQ(after, before);
    EXPECT_EQ(slurp(top / "file.jpg"), "old file");
    EXPECT_EQ(slurp(dir / "elsewhere" / "target.jpg"), "old target");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere" / "dir"));
    EXPECT_TRUE(fs::is_empty(top / "folder.jpg"));
    EXPECT_EQ(fs::read_symlink(top / "dangling.jpg"), dir / "elsewhere" / "missing.jpg");
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "missing.jpg"));
}

// Failures that hold for any user, root included: something standing where a
// folder or the report must go, or a source that is not a file.
TEST(CopyRecommended, FailureNamesThePathAndKeepsEarlierReport) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> setup;
        fs::path output;    // relative to the test folder
        fs::path culprit;   // must appear in the message
    };
    const std::vector<Case> cases = {
        {"root below a file", [](const fs::path& d) { test::write_bytes(d / "plain", "x"); },
         "plain/out", "plain/out"},
        {"file as category folder",
         [](const fs::path& d) { test::write_bytes(d / "out/03_Burst_Groups", "x"); }, "out",
         "out/03_Burst_Groups"},
        {"file as group folder",
         [](const fs::path& d) { test::write_bytes(d / "out/03_Burst_Groups/G003", "x"); }, "out",
         "out/03_Burst_Groups/G003"},
        {"folder as source", [](const fs::path& d) { fs::create_directories(d / "src/dir.jpg"); },
         "out", "src/dir.jpg"},
        {"folder as report",
         [](const fs::path& d) { fs::create_directories(d / "out" / REPORT_FILE_NAME / "x"); },
         "out", fs::path("out") / REPORT_FILE_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::write_bytes(dir / "src/first.jpg", "first");
        test::write_bytes(dir / "src/burst.jpg", "burst");
        c.setup(dir.path());
        const bool report_is_file = c.output == "out" && !fs::exists(dir / "out" / REPORT_FILE_NAME);
        if (report_is_file) test::write_bytes(dir / "out" / REPORT_FILE_NAME, "earlier report");
        const std::vector<PhotoResult> records = {
            record(dir / "src/first.jpg", category::TOP_PICKS),
            record(dir / "src/burst.jpg", category::BURST_GROUPS, "G003"),
            record(dir / "src/dir.jpg", category::REVIEW),
        };

        const std::string message = failure_of([&] { copy_plain(records, dir / c.output); });

        EXPECT_NE(message.find((dir / c.culprit).string()), std::string::npos) << message;
        if (report_is_file) {
            EXPECT_EQ(slurp(dir / "out" / REPORT_FILE_NAME), "earlier report");
        }
        if (fs::exists(dir / "out")) {
            for (const auto& rel : tree(dir / "out"))
                EXPECT_EQ(rel.find(".partial"), std::string::npos) << rel;
        }
    }
}

// Two exports into one root at once (under two spellings of its path) both
// complete; every photo is copied once, whole, and no temporary file remains.
TEST(CopyRecommended, ConcurrentExportsIntoOneRootDoNotInterfere) {
    test::TempDir dir;
    std::vector<PhotoResult> records;
    for (int i = 0; i < 40; ++i) {
        const fs::path p = dir / "src" / ("P" + std::to_string(i) + ".jpg");
        test::write_bytes(p, std::string(20000 + i, static_cast<char>('a' + i % 26)));
        records.push_back(record(p, i % 2 ? category::TOP_PICKS : category::REJECTS));
    }
    fs::create_directories(dir / "out");
    fs::create_symlink(dir / "out", dir / "via_link");

    std::string failures[2];
    std::thread a([&] { failures[0] = failure_of([&] { copy_plain(records, dir / "out"); }); });
    std::thread b([&] { failures[1] = failure_of([&] { copy_plain(records, dir / "via_link"); }); });
    a.join();
    b.join();

    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    for (int i = 0; i < 40; ++i) {
        const fs::path copy = dir / "out" / (i % 2 ? "01_Top_Picks" : "06_Rejects") /
                              ("P" + std::to_string(i) + ".jpg");
        EXPECT_EQ(slurp(copy), std::string(20000 + i, static_cast<char>('a' + i % 26)));
    }
    EXPECT_EQ(tree(dir / "out").size(), 6u + 40u + 2u);  // the report and the manifest
    EXPECT_EQ(slurp(dir / "out" / REPORT_FILE_NAME), report_text(records));
}

}  // namespace
}  // namespace cull::exporting
