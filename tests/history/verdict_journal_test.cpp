// The verdict texts, the journal's line format, reading the latest verdict
// per photo, and appending from two processes at once.
#include "history/verdict_journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "history_env.h"

namespace cull::history {
namespace {

namespace fs = std::filesystem;

// An empty verdict gives an empty text. Otherwise the parts that are set come in the order flag,
// stars, label with one space between them, and an unset part leaves no gap: three stars alone
// have no leading space.
TEST(VerdictText, ShowsFlagStarsAndColourInOrder) {
    struct Case {
        Verdict verdict;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{Flag::pick, 0, ColorLabel::none}, "\u2714"},
        {{Flag::reject, 0, ColorLabel::none}, "\u2716"},
        {{Flag::none, 3, ColorLabel::none}, "\u2605\u2605\u2605"},
        {{Flag::none, 0, ColorLabel::purple}, "Purple"},
        {{Flag::pick, 3, ColorLabel::green}, "\u2714 \u2605\u2605\u2605 Green"},
        {{Flag::reject, 5, ColorLabel::red}, "\u2716 \u2605\u2605\u2605\u2605\u2605 Red"},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict_text(c.verdict), c.text);
}

// The two parsers differ on purpose-made edge cases: parse_flag refuses "Pick" and an empty
// string, while parse_label ignores case and takes an empty string as ColorLabel::none. A line
// with "label": "" is therefore valid, and one with an empty flag could not be.
TEST(VerdictText, ParsesFlagsExactlyAndLabelsInAnyCase) {
    EXPECT_EQ(parse_flag("pick"), Flag::pick);
    EXPECT_EQ(parse_flag("reject"), Flag::reject);
    EXPECT_EQ(parse_flag("none"), Flag::none);
    EXPECT_EQ(parse_flag("Pick"), std::nullopt);
    EXPECT_EQ(parse_flag(""), std::nullopt);
    EXPECT_EQ(parse_label("green"), ColorLabel::green);
    EXPECT_EQ(parse_label("PURPLE"), ColorLabel::purple);
    EXPECT_EQ(parse_label(""), ColorLabel::none);
    EXPECT_EQ(parse_label("None"), ColorLabel::none);
    EXPECT_EQ(parse_label("orange"), std::nullopt);
    // label_text and parse_label must stay inverses for the five real colours; a colour renamed in
    // one function alone fails here.
    for (ColorLabel l : {ColorLabel::red, ColorLabel::yellow, ColorLabel::green, ColorLabel::blue,
                         ColorLabel::purple})
        EXPECT_EQ(parse_label(label_text(l)), l);
}

// Fixes the folder and time so that a test varies just the path, verdict, size and mtime. The
// default mtime_ns is far above 2^53, where neighbouring doubles are 256 apart, so it comes
// through exactly only if it is handled as an integer.
VerdictLine line_for(std::string path, Verdict verdict, std::uintmax_t size = 1000,
                     std::int64_t mtime_ns = 1'700'000'000'123'456'789) {
    return {{std::move(path), size, mtime_ns}, verdict, "/shoot", "2026-12-16T19:30:00Z"};
}

TEST(VerdictLineFormat, WritesOneJsonObjectPerLine) {
    const VerdictLine line = line_for("/shoot/a \"b\".jpg", {Flag::pick, 3, ColorLabel::green});
    // The comparison is byte for byte: member order, the space after each colon and comma, the
    // escaped quotes and the closing newline, which is part of the returned text.
    EXPECT_EQ(verdict_line_text(line),
              "{\"path\": \"/shoot/a \\\"b\\\".jpg\", \"size\": 1000, \"mtime_ns\": 1700000000123456789, "
              "\"flag\": \"pick\", \"stars\": 3, \"label\": \"Green\", \"folder\": \"/shoot\", "
              "\"time\": \"2026-12-16T19:30:00Z\"}\n");
}

// Paths are treated as bytes, not as text. A path that is not valid UTF-8 must come back
// unchanged, or the verdict would no longer match its photo.
TEST(VerdictLineFormat, RoundTripsEveryPathByte) {
    const std::string odd_paths[] = {
        "/shoot/plain.jpg",
        "/shoot/caf\u00e9 \u65e5\u672c.jpg",
        "/shoot/line\nbreak\ttab\\slash.jpg",
        std::string("/shoot/latin1-\xe9t\xe9.jpg"),    // not UTF-8
        std::string("/shoot/cut-\xe6\x97.jpg"),        // a cut-off sequence
        std::string("/shoot/\xff\xfe\x01.jpg"),
    };
    for (const std::string& path : odd_paths) {
        // Size 0 and a negative time are legal values: an empty file, and a file dated five
        // nanoseconds before the epoch.
        VerdictLine line = line_for(path, {Flag::reject, 0, ColorLabel::red}, 0, -5);
        // The folder becomes "/shoot/" plus a lone lead byte, so the folder has to survive invalid
        // UTF-8 just as the path does.
        line.folder = path.substr(0, path.rfind('/') + 1) + "\xc3";
        const std::string text = verdict_line_text(line);
        // The first newline found must be the last character. A raw newline from the path would
        // split the record in two for a reader that goes line by line.
        ASSERT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
        // The text goes in with its newline still attached, while the two-process test below
        // passes lines already stripped by getline; the parser takes both.
        const std::optional<VerdictLine> back = parse_verdict_line(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->file, line.file);
        EXPECT_EQ(back->verdict, line.verdict);
        EXPECT_EQ(back->folder, line.folder);
        EXPECT_EQ(back->time, line.time);
    }
}

TEST(VerdictLineFormat, RefusesDamagedAndForeignLines) {
    const std::string good =
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})";
    // The undamaged line has to parse first; otherwise the lines below might be refused for a
    // reason they share with it and prove nothing.
    ASSERT_TRUE(parse_verdict_line(good));
    // A line is refused whole, never repaired or filled with defaults: a missing or wrongly typed
    // member, an unknown flag or label, or stars outside 0 to 5 is enough. The path_bytes values
    // "zz" and "abc" spoil a line even though it also has a usable path. The size
    // 18446744073709551616 is 2^64, one more than 64 bits hold, and must not wrap round to 0.
    const std::string bad[] = {
        "",
        "not json",
        R"({"path": "/p.jpg", "size": 1)",  // cut off
        "[1, 2, 3]",
        R"({"timestamp": "2025-03-01T14:05:09", "action": "accept_ai_pick"})",
        R"({"size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": 7, "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": "1", "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": -1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2.5, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "keep", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 6, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": -1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1.5, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "Orange", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/"})",
        R"({"path": "x", "path_bytes": "zz", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "x", "path_bytes": "abc", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        // Not JSON, though close to it.
        "{\"path\": \"/p\tq.jpg\", \"size\": 1, \"mtime_ns\": 2, \"flag\": \"pick\", \"stars\": 1, \"label\": \"\", \"folder\": \"/\", \"time\": \"t\"}",
        "{\"path\": \"/p\xe9.jpg\", \"size\": 1, \"mtime_ns\": 2, \"flag\": \"pick\", \"stars\": 1, \"label\": \"\", \"folder\": \"/\", \"time\": \"t\"}",
        R"({"path": "/p\q.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p\udc80.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 01, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"} x)",
        R"({"path": "/p.jpg", "size": 1, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t",})",
        R"({"path": "/p.jpg", "size": 18446744073709551616, "mtime_ns": 2, "flag": "pick", "stars": 1, "label": "", "folder": "/", "time": "t"})",
    };
    // EXPECT lets the loop run on after a miss, so one run names every wrongly accepted line.
    for (const std::string& text : bad) EXPECT_FALSE(parse_verdict_line(text)) << text;
}

// Lines another tool may have written: any valid JSON spelling of the same
// members reads the same.
TEST(VerdictLineFormat, ReadsAnyJsonSpellingOfALine) {
    const VerdictLine expected{{"/shoot/caf\u00e9 \U0001F4F7.jpg", 1, -2}, {Flag::pick, 1, ColorLabel::green}, "/", "t"};
    const std::string lines[] = {
        R"(  {"time":"t","folder":"/","label":"GREEN","stars":1,"flag":"pick","mtime_ns":-2,"size":1,"path":"/shoot/caf\u00e9 \ud83d\udcf7.jpg"}  )",
        "{\"path\": \"/shoot/caf\u00e9 \U0001F4F7.jpg\", \"size\": 1, \"mtime_ns\": -2, \"flag\": \"pick\", \"stars\": 1, "
        "\"label\": \"Green\", \"folder\": \"\\/\", \"time\": \"t\", \"extra\": {\"nested\": [1, 2.5, null]}}",
        R"({"p\u0061th": "/shoot/caf\u00e9 \ud83d\udcf7.jpg", "size": 1, "mtime_ns": -2, "flag": "pick", "stars": 1, "label": "Green", "folder": "/", "time": "t", "note": true})",
        R"({"path": "/old.jpg", "path": "/shoot/caf\u00e9 \ud83d\udcf7.jpg", "size": 1, "mtime_ns": -2, "flag": "pick", "stars": 1, "label": "Green", "folder": "/", "time": "t"})",
    };
    for (const std::string& text : lines) {
        const std::optional<VerdictLine> line = parse_verdict_line(text);
        ASSERT_TRUE(line) << text;
        EXPECT_EQ(line->file, expected.file) << text;
        EXPECT_EQ(line->verdict, expected.verdict) << text;
        EXPECT_EQ(line->folder, expected.folder) << text;
    }
}

// Keeps the journal under data_dir() and the photos under tmp / "shoot". The helpers write real
// files, so identities come from the file system and not from made-up numbers.
class VerdictJournal : public test::HistoryTest {
protected:
    fs::path journal() const { return data_dir() / "verdicts.jsonl"; }

    // A photo file of `bytes`, and its identity now.
    FileIdentity photo(const std::string& name, const std::string& bytes = "jpeg bytes") {
        const fs::path path = tmp / "shoot" / name;
        test::write_bytes(path, bytes);
        std::optional<FileIdentity> id = file_identity(path);
        // ASSERT needs a function returning void, so a failure is recorded with EXPECT and an
        // empty identity is handed back to let the test go on.
        EXPECT_TRUE(id) << path;
        return id.value_or(FileIdentity{});
    }

    VerdictBook read_book() {
        std::string error;
        // A failed read gives no book and fills `error`; a missing journal is no failure and gives
        // an empty book. After a failure the caller gets an empty book too, but the test is
        // already marked as failed.
        std::optional<VerdictBook> book = VerdictBook::read(journal(), &error);
        EXPECT_TRUE(book) << error;
        return book.value_or(VerdictBook{});
    }

    // A failing ASSERT in here leaves just this helper; the calling test carries on with whatever
    // the journal holds.
    void append(const std::vector<VerdictLine>& lines) {
        ASSERT_TRUE(verdict_journal().ok());  // makes the data folder
        const base::Outcome out = append_verdicts(journal(), lines);
        ASSERT_TRUE(out.ok) << out.error;
    }
};

// Asking for the journal makes its folder as a side effect, which the append helper above depends
// on, but must leave the file itself uncreated.
TEST_F(VerdictJournal, LivesInTheDataFolderBesideTheLearningHistory) {
    const base::PathResult where = verdict_journal();
    ASSERT_TRUE(where.ok()) << where.error;
    EXPECT_EQ(where.path, journal());
    EXPECT_TRUE(fs::is_directory(data_dir()));
    EXPECT_FALSE(fs::exists(journal())) << "finding the journal must not create it";
}

// The canonical path is what ties a verdict to a photo, so one file reached by different spellings
// must give one identity.
TEST_F(VerdictJournal, IdentityIsTheCanonicalPathSizeAndTime) {
    const FileIdentity id = photo("a.jpg", "12345");
    EXPECT_EQ(id.path, fs::canonical(tmp / "shoot" / "a.jpg").native());
    EXPECT_EQ(id.size, 5u);
    EXPECT_NE(id.mtime_ns, 0);
    // Another spelling of the same file, through "." and a link.
    fs::create_directory_symlink(tmp / "shoot", tmp / "link");
    // Compares the whole identity, path, size and time, after going through a directory link and a
    // "." step.
    EXPECT_EQ(file_identity(tmp / "link" / "." / "a.jpg"), id);
    EXPECT_FALSE(file_identity(tmp / "shoot" / "missing.jpg"));
    EXPECT_FALSE(file_identity(tmp / "shoot")) << "a folder is no photo";
}

// Having no journal yet is the normal first state. Reading must neither report it as an error nor
// create the file.
TEST_F(VerdictJournal, MissingJournalIsAnEmptyBook) {
    EXPECT_TRUE(read_book().latest().empty());
    EXPECT_FALSE(fs::exists(journal()));
}

// Builds a journal with three good lines, for a, b and a again, and puts damage between them. Bad
// lines are passed over without an error, and the good ones after them still count.
TEST_F(VerdictJournal, LatestLinePerPathWinsAndDamagedLinesAreSkipped) {
    const FileIdentity a = photo("a.jpg");
    const FileIdentity b = photo("b.jpg");
    append({{a, {Flag::pick, 2, ColorLabel::none}, "/shoot", "t1"}});
    {
        // Damage between good lines: a torn line with no end, then foreign text.
        std::ofstream out(journal(), std::ios::app | std::ios::binary);
        // This fragment has no newline. The next append has to end it first, or the record for b
        // would be glued to it and both would be lost as one bad line.
        out << R"({"path": "/shoot/a.jpg", "size": )";
    }
    append({{b, {Flag::reject, 0, ColorLabel::none}, "/shoot", "t2"}});
    {
        std::ofstream out(journal(), std::ios::app | std::ios::binary);
        // Covers a carriage return before the newline, a JSON object lacking the needed members,
        // and a blank line.
        out << "garbage\r\n{\"stars\": 9}\n\n";
    }
    append({{a, {Flag::none, 4, ColorLabel::blue}, "/shoot", "t3"}});

    const VerdictBook book = read_book();
    // Three good lines make two entries, because the later line for a replaces the earlier one.
    EXPECT_EQ(book.latest().size(), 2u);
    const auto found_a = book.find(a);
    ASSERT_TRUE(found_a);
    // The round brackets keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(found_a->verdict, (Verdict{Flag::none, 4, ColorLabel::blue}));
    EXPECT_FALSE(found_a->earlier_version);
    const auto found_b = book.find(b);
    ASSERT_TRUE(found_b) << "the line after the torn one must start on a line of its own";
    EXPECT_EQ(found_b->verdict.flag, Flag::reject);
}

// A verdict is cleared by appending an empty one, not by deleting lines. The later empty line
// hides the earlier pick, and find then answers as it does for a file that was never judged.
TEST_F(VerdictJournal, ClearedVerdictAndUnknownFileFindNothing) {
    const FileIdentity a = photo("a.jpg");
    const FileIdentity other = photo("other.jpg");
    append({{a, {Flag::pick, 0, ColorLabel::none}, "/shoot", "t1"}});
    append({{a, {}, "/shoot", "t2"}});
    const VerdictBook book = read_book();
    EXPECT_FALSE(book.find(a)) << "the latest line is an empty verdict";
    EXPECT_FALSE(book.find(other));
}

// The lookup goes by path alone. Size and time do not decide whether a verdict is found, just
// whether it is marked as given to an earlier version of the file.
TEST_F(VerdictJournal, FileChangedSinceIsAnEarlierVersion) {
    const FileIdentity before = photo("a.jpg", "first");
    append({{before, {Flag::pick, 5, ColorLabel::none}, "/shoot", "t"}});

    struct Case {
        const char* what;
        std::uintmax_t size;
        std::int64_t mtime_ns;
        bool earlier;
    };
    // The file holds the 5 bytes "first". A size of 6 at the same time, or the same size one
    // nanosecond later, is enough to set the mark, and the five stars are still returned.
    const Case cases[] = {
        {"unchanged", before.size, before.mtime_ns, false},
        {"size differs", before.size + 1, before.mtime_ns, true},
        {"time differs", before.size, before.mtime_ns + 1, true},
    };
    const VerdictBook book = read_book();
    for (const Case& c : cases) {
        const auto found = book.find({before.path, c.size, c.mtime_ns});
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->earlier_version, c.earlier) << c.what;
        EXPECT_EQ(found->verdict.stars, 5) << c.what;
    }

    // And a real rewrite of the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Writes over the same path, so the old line is found again. The length goes from 5 to 17
    // bytes, which marks the change even where the file system's clock is too coarse to show the
    // pause.
    const FileIdentity after = photo("a.jpg", "edited and longer");
    const auto found = book.find(after);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->earlier_version);
}

TEST_F(VerdictJournal, LineForAPhotoThatIsGoneIsIgnoredSilently) {
    const FileIdentity kept = photo("kept.jpg");
    const FileIdentity gone = photo("gone.jpg");
    // One call carries two lines here, so both photos get their record in a single append.
    append({{kept, {Flag::pick, 0, ColorLabel::none}, "/shoot", "t"},
            {gone, {Flag::reject, 0, ColorLabel::none}, "/shoot", "t"}});
    // Removing the photo does not touch the journal. Its line stays in the book, but file_identity
    // gives nothing for a missing file, so there is no current identity to look it up with.
    fs::remove(tmp / "shoot" / "gone.jpg");

    const VerdictBook book = read_book();
    EXPECT_FALSE(file_identity(tmp / "shoot" / "gone.jpg"));
    EXPECT_TRUE(book.find(kept));
    EXPECT_EQ(book.latest().size(), 2u) << "the line stays in the journal; nothing matches it";
}

// A book can be brought up to date in memory without reading the journal again. Adding follows the
// same rule as reading: the last line for a path wins.
TEST_F(VerdictJournal, AddedLineReplacesTheReadOne) {
    const FileIdentity a = photo("a.jpg");
    VerdictBook book;
    book.add({a, {Flag::pick, 0, ColorLabel::none}, "/shoot", "t1"});
    book.add({a, {Flag::reject, 1, ColorLabel::none}, "/shoot", "t2"});
    ASSERT_TRUE(book.find(a));
    EXPECT_EQ(book.find(a)->verdict, (Verdict{Flag::reject, 1, ColorLabel::none}));
}

// Two processes append to one file with no coordination in the test itself, so append_verdicts
// alone has to keep records whole and lose none.
TEST_F(VerdictJournal, TwoProcessesAppendingAtOnceLoseNothing) {
    constexpr int PER_CHILD = 500;
    // The folder is made before the fork, so the children do nothing but append.
    ASSERT_TRUE(verdict_journal().ok());
    const fs::path path = journal();
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            for (int i = 0; i < PER_CHILD; ++i) {
                // The child and loop numbers make each name unique, which lets the set below show
                // a lost record as a missing path.
                const std::string name = "/shoot/child" + std::to_string(c) + "-" + std::to_string(i) + ".jpg";
                // Some calls carry two lines, so whole records must stay together.
                std::vector<VerdictLine> lines{line_for(name, {Flag::pick, i % 6, ColorLabel::none})};
                // True for i = 0, 50, ... 450, so ten calls in each child write a second line for
                // the same name.
                if (i % 50 == 0) lines.push_back(line_for(name, {Flag::reject, 1, ColorLabel::red}));
                // The exit status is how a child reports failure, since test results recorded in
                // it would not reach the parent. _exit also skips the exit handlers and buffered
                // output copied from the parent by fork.
                if (!append_verdicts(path, lines).ok) ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED is checked first; a
        // child killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::set<std::string> paths;
    int lines = 0;
    while (std::getline(in, text)) {
        ++lines;
        const std::optional<VerdictLine> line = parse_verdict_line(text);
        ASSERT_TRUE(line) << "torn or glued line: " << text;
        paths.insert(line->file.path);
    }
    // Each child writes 500 lines and 10 extra ones, so 1020 are expected. The extra lines repeat
    // a name, which leaves 1000 different paths in the set and in the book.
    EXPECT_EQ(lines, 2 * PER_CHILD + 2 * (PER_CHILD / 50));
    EXPECT_EQ(paths.size(), 2u * PER_CHILD);
    EXPECT_EQ(read_book().latest().size(), 2u * PER_CHILD);
}

TEST_F(VerdictJournal, UnwritableJournalGivesAFailureText) {
    // A folder in the journal's place, and a file in place of its folder:
    // both fail even for root, who may write anywhere else.
    const fs::path folder_in_place = tmp / "as_folder.jsonl";
    fs::create_directories(folder_in_place);
    const fs::path file_as_parent = tmp / "plain_file";
    test::write_bytes(file_as_parent, "x");
    for (const fs::path& target : {folder_in_place, file_as_parent / "verdicts.jsonl"}) {
        // The line itself is valid, so the failure can come just from the target, and the error
        // text has to name that target.
        const base::Outcome out = append_verdicts(target, {line_for("/shoot/a.jpg", {Flag::pick, 0, ColorLabel::none})});
        EXPECT_FALSE(out.ok) << target;
        EXPECT_NE(out.error.find(target.string()), std::string::npos) << out.error;
    }
}

// A journal that is there but cannot be read must not look like one without verdicts, or a caller
// would take every photo as not yet judged. The folder standing in its place makes the read fail.
TEST_F(VerdictJournal, UnreadableJournalIsAnErrorNotAnEmptyBook) {
    fs::create_directories(journal());  // reading a folder fails
    std::string error;
    EXPECT_FALSE(VerdictBook::read(journal(), &error));
    EXPECT_NE(error.find(journal().string()), std::string::npos) << error;
}

}  // namespace
}  // namespace cull::history
