// Appending decisions to both history files, reading them back and counting.
#include "history/learning_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "history/json_line.h"
#include "history/learning_csv.h"
#include "history_env.h"

namespace cull::history {
namespace {

namespace fs = std::filesystem;
using analysis::Score;

// The CSV has eleven columns and leaves out the feature scores, which are kept in the JSON lines
// alone. Its rows end in CR LF, while the JSON lines end in a bare LF.
const std::string CSV_HEADER =
    "timestamp,action,profile,folder,group_id,ai_pick,user_pick,ai_score,user_score,ai_confidence,"
    "user_confidence\r\n";

// The timestamp is overwritten with a fixed text, so two calls with the same arguments give
// identical records and the expected bytes do not depend on the machine's time zone. The score
// 62.34 is stored as 62.3.
LearningEvent decision(std::string_view action, std::string folder = "/shoot") {
    auto ai = test::measured_photo("IMG_0001.jpg", "G001", 62.34);
    auto user = test::measured_photo("IMG_0002.jpg", "G001", 58.0);
    LearningEvent e = make_learning_event(action, ai, user, {}, "Auto Detect", folder);
    e.timestamp = "2025-03-01T14:05:09";
    return e;
}

// Uses EXPECT because ASSERT cannot return from a function that has a result. On an error the
// counts are -1, which no history can produce, so the caller's comparison fails too.
LearningStats counts() {
    StatsResult r = learning_stats();
    EXPECT_TRUE(r.stats) << r.error;
    return r.stats.value_or(LearningStats{-1, -1, -1});
}

using LearningStore = test::HistoryTest;

// A history that does not exist counts as zero decisions, not as an error. The three counts are
// the total, the accepted picks and the replaced picks, in that order.
TEST_F(LearningStore, FirstDecisionCreatesTheFolderAndBothFiles) {
    EXPECT_EQ(counts(), (LearningStats{0, 0, 0}));
    EXPECT_FALSE(fs::exists(jsonl())) << "counting must not create the history";

    LearningEvent e = decision(ACTION_ACCEPT_AI_PICK);
    base::Outcome out = append_learning_event(e);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(test::read_all(jsonl()), json_line(e).text);
    EXPECT_EQ(test::read_all(csv()),
              CSV_HEADER +
                  "2025-03-01T14:05:09,accept_ai_pick,Auto Detect,/shoot,G001,IMG_0001.jpg,IMG_0002.jpg,62.3,58.0,"
                  "High,High\r\n");
    EXPECT_EQ(counts(), (LearningStats{1, 1, 0}));
}

// "skip" raises the total without raising either of the other counts, so four records give 4, 2
// and 1. The events come back in the order they were appended, with "skip" in third place at index
// 2.
TEST_F(LearningStore, CountsEachActionAndReadsBackInFileOrder) {
    for (std::string_view action : {ACTION_CHOOSE_THIS_INSTEAD, ACTION_ACCEPT_AI_PICK, std::string_view("skip"),
                                    ACTION_ACCEPT_AI_PICK})
        ASSERT_TRUE(append_learning_event(decision(action)).ok);
    EXPECT_EQ(counts(), (LearningStats{4, 2, 1}));

    LearningRead read = read_learning_events();
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.events.size(), 4u);
    EXPECT_EQ(read.events[0]["action"], "choose_this_instead");
    EXPECT_EQ(read.events[2]["action"], "skip");
    EXPECT_EQ(read.events[0]["ai_score"].get<double>(), 62.3);
    EXPECT_EQ(read.events[0]["user_features"]["sharpness"].get<double>(), 70.0);
}

// The two files are independent once written. A deleted CSV restarts with a header and the new
// row, without the two older decisions, while the counts come from the JSON lines and still reach
// three.
TEST_F(LearningStore, DeletedCsvComesBackWithItsHeaderWhileCountsKeepEveryLine) {
    ASSERT_TRUE(append_learning_event(decision(ACTION_ACCEPT_AI_PICK)).ok);
    ASSERT_TRUE(append_learning_event(decision(ACTION_ACCEPT_AI_PICK)).ok);
    fs::remove(csv());
    LearningEvent e = decision(ACTION_CHOOSE_THIS_INSTEAD);
    ASSERT_TRUE(append_learning_event(e).ok);
    EXPECT_EQ(test::read_all(csv()), CSV_HEADER + learning_csv_row(e));
    EXPECT_EQ(counts(), (LearningStats{3, 2, 1}));
}

// The header goes in when the CSV is created, not when it is merely empty: a zero-byte file
// already exists, so the row is appended on its own.
TEST_F(LearningStore, EmptyCsvGetsNoHeader) {
    test::write_bytes(csv(), "");
    LearningEvent e = decision(ACTION_ACCEPT_AI_PICK);
    ASSERT_TRUE(append_learning_event(e).ok);
    EXPECT_EQ(test::read_all(csv()), learning_csv_row(e));
}

// A line counts towards the total if it is valid UTF-8 and holds exactly one JSON object, whatever
// its action is. Nine of these lines qualify; one holds an accept and two a replacement as their
// top-level action, in exact spelling. LF, CR LF and a lone CR all end a line.
TEST_F(LearningStore, LinesThatAreNotRecordsAreLeftOut) {
    test::write_bytes(jsonl(),
                      "{\"action\": \"accept_ai_pick\"}\r\n"         // counts (CR LF)
                      "\n"                                            // blank
                      "   \n"                                         // blank
                      "{\"action\": \"accept_ai_pick\"\n"             // edited by hand: no closing brace
                      "{\"action\": \"choose_this_instead\"}\r"      // counts (CR only)
                      "{\"action\": \"something_else\"}\n"           // total only
                      "{\"no_action\": 1}\n"                          // total only
                      "{\"action\": 5}\n"                             // total only
                      "{\"action\": \"Accept_AI_Pick\"}\n"           // total only: exact text
                      "42\n[\"accept_ai_pick\"]\n\"accept_ai_pick\"\n"  // not objects
                      "{\"action\": \"accept_ai_pick\", \"ai_pick\": \"\xff\"}\n"  // not UTF-8
                      "{\"action\": \"accept_ai_pick\"} {}\n"        // two values on one line
                      "{\"action\": \"accept_ai_pick\", \"action\": \"x\"}\n"  // the last one holds: total only
                      "{\"x\": {\"action\": \"accept_ai_pick\"}}\n"  // nested: total only
                      "{\"action\": \"choose_this_instead\"}");      // last line without line end
    EXPECT_EQ(counts(), (LearningStats{9, 1, 2}));
    // Reading the records back agrees with the counting.
    LearningRead read = read_learning_events();
    ASSERT_EQ(read.events.size(), 9u);
    EXPECT_EQ(count_learning_events(read.events), (LearningStats{9, 1, 2}));
    // Lines left out take no place in the result. The fourth record, at index 3, is the one
    // without an action, although it stands further down in the file.
    EXPECT_EQ(read.events[3], nlohmann::json::parse("{\"no_action\": 1}"));
}

TEST_F(LearningStore, LongLinesAcrossReadBlocksAndCrLfSplitBetweenThem) {
    // The reader works in 64 KiB blocks: put a record across a block edge and
    // a CR LF right on the next one.
    std::string first = "{\"action\": \"accept_ai_pick\", \"pad\": \"" + std::string(100000, 'x') + "\"}";
    // The first record is over 100000 bytes long, so it already crosses the edge at 65536. This
    // one is padded to end just before the second edge, at 131072.
    std::string second = "{\"action\": \"choose_this_instead\", \"pad\": \"";
    // Everything but the padding: the first record is 100039 bytes, its CR LF 2, this opening 42
    // and the closing quote and brace 2, which makes 100085.
    std::size_t used = first.size() + 2 + second.size() + 2;  // + CR LF, + closing quote and brace
    // 131072 - 100085 - 1 leaves 30986 bytes of padding. The 1 is kept for the CR, so the LF
    // becomes the first byte of the third block.
    second += std::string(2 * 65536 - used - 1, 'y') + "\"}";
    ASSERT_EQ(first.size() + 2 + second.size() + 1, 2u * 65536);  // the CR is the block's last byte
    test::write_bytes(jsonl(), first + "\r\n" + second + "\r\n{\"action\": \"choose_this_instead\"}\r\n");
    EXPECT_EQ(counts(), (LearningStats{3, 1, 2}));
}

// The two records differ in what needs escaping. A backslash is doubled in JSON but stays single
// in the CSV. Quotes become \" in JSON and are doubled in the CSV, where the comma and quotes also
// put the whole folder field in quotes. Non-ASCII text is written raw in both.
TEST_F(LearningStore, TextsAreWrittenByteExactInBothFiles) {
    // Three reals and one whole number, so both spellings of zero, 0.0 and 0, appear in the same
    // object.
    const FeatureScores f{62.3, 0.0, 100.0, std::int64_t{0}};
    LearningEvent windows{"2025-03-01T14:05:09", "accept_ai_pick", "Birding - Wildlife \u2605", "C:\\Photos",
                          "G004", "B\u00e4ume_\u65e5\u672c.jpg", "B\u00e4ume_\u65e5\u672c.jpg", 62.3, 62.3,
                          "High", "High", f, f};
    // The spaces around the folder must survive, and the empty group has to show up as an empty
    // CSV field, not as a missing one.
    LearningEvent quoted{"2025-03-01T14:05:10", "choose_this_instead", "Street / Travel",
                         " /Fotos, \u00c6r\u00f8 \"best\" ", "", "a.jpg", "b.jpg", 48.0, std::int64_t{0},
                         "Low", "Very Low", f, f};
    ASSERT_TRUE(append_learning_event(windows).ok);
    ASSERT_TRUE(append_learning_event(quoted).ok);
    // Both records use the same features for both picks, so this text occurs four times in the
    // expected file.
    const std::string feats = "{\"sharpness\": 62.3, \"exposure\": 0.0, \"contrast\": 100.0, \"noise\": 0}";
    EXPECT_EQ(test::read_all(jsonl()),
              "{\"timestamp\": \"2025-03-01T14:05:09\", \"action\": \"accept_ai_pick\", "
              "\"profile\": \"Birding - Wildlife \u2605\", \"folder\": \"C:\\\\Photos\", \"group_id\": \"G004\", "
              "\"ai_pick\": \"B\u00e4ume_\u65e5\u672c.jpg\", \"user_pick\": \"B\u00e4ume_\u65e5\u672c.jpg\", "
              "\"ai_score\": 62.3, \"user_score\": 62.3, \"ai_confidence\": \"High\", \"user_confidence\": "
              "\"High\", \"ai_features\": " + feats + ", \"user_features\": " + feats + "}\n"
              "{\"timestamp\": \"2025-03-01T14:05:10\", \"action\": \"choose_this_instead\", "
              "\"profile\": \"Street / Travel\", \"folder\": \" /Fotos, \u00c6r\u00f8 \\\"best\\\" \", "
              "\"group_id\": \"\", \"ai_pick\": \"a.jpg\", \"user_pick\": \"b.jpg\", \"ai_score\": 48.0, "
              "\"user_score\": 0, \"ai_confidence\": \"Low\", \"user_confidence\": \"Very Low\", "
              "\"ai_features\": " + feats + ", \"user_features\": " + feats + "}\n");
    EXPECT_EQ(test::read_all(csv()),
              CSV_HEADER +
                  "2025-03-01T14:05:09,accept_ai_pick,Birding - Wildlife \u2605,C:\\Photos,G004,"
                  "B\u00e4ume_\u65e5\u672c.jpg,B\u00e4ume_\u65e5\u672c.jpg,62.3,62.3,High,High\r\n"
                  "2025-03-01T14:05:10,choose_this_instead,Street / Travel,\" /Fotos, \u00c6r\u00f8 \"\"best\"\" \","
                  ",a.jpg,b.jpg,48.0,0,Low,Very Low\r\n");
    LearningRead read = read_learning_events();
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[1]["folder"], quoted.folder);
}

// Models a write that stopped partway, leaving no line end. The next append has to close that line
// first, with LF in the JSON file and CR LF in the CSV; otherwise the new record would join the
// fragment and be lost with it. The fragment itself is kept and is not counted.
TEST_F(LearningStore, CutOffLastLineIsNotGluedToTheNextRecord) {
    const std::string broken_json = "{\"timestamp\": \"2025-03-01T14:05:09\", \"action\": \"accept_";
    const std::string broken_csv = CSV_HEADER + "2025-03-01T14:05:09,accept_ai_pick,Auto De";
    test::write_bytes(jsonl(), broken_json);
    test::write_bytes(csv(), broken_csv);
    LearningEvent e = decision(ACTION_CHOOSE_THIS_INSTEAD);
    ASSERT_TRUE(append_learning_event(e).ok);
    EXPECT_EQ(test::read_all(jsonl()), broken_json + "\n" + json_line(e).text);
    EXPECT_EQ(test::read_all(csv()), broken_csv + "\r\n" + learning_csv_row(e));
    EXPECT_EQ(counts(), (LearningStats{1, 0, 1}));
}

TEST_F(LearningStore, UnwritableHistoryReportsThePathAndWritesNothingAfter) {
    // The JSON-lines file cannot be opened: the CSV is not touched.
    fs::create_directories(jsonl());
    // A directory stands at the file's path, so opening it for writing fails whatever rights the
    // user running the tests has. The JSON lines are written before the CSV, which is why the CSV
    // must not exist afterwards.
    base::Outcome out = append_learning_event(decision(ACTION_ACCEPT_AI_PICK));
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find(jsonl().string()), std::string::npos) << out.error;
    EXPECT_FALSE(fs::exists(csv()));
    EXPECT_EQ(learning_save_failure_text(out.error), "Could not save learning record:\n\n" + out.error);

    // Unreadable history: no counts rather than zero counts.
    StatsResult stats = learning_stats();
    // An empty result lets the caller tell an unreadable history from one without decisions, where
    // all three counts are zero.
    EXPECT_FALSE(stats.stats);
    EXPECT_NE(stats.error.find(jsonl().string()), std::string::npos) << stats.error;
}

// The append is not undone as a whole. The JSON line is already on disk when the CSV fails, so the
// call reports failure although the decision counts from then on.
TEST_F(LearningStore, CsvFailureKeepsTheJsonLineWrittenBeforeIt) {
    fs::create_directories(csv());
    base::Outcome out = append_learning_event(decision(ACTION_ACCEPT_AI_PICK));
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find(csv().string()), std::string::npos) << out.error;
    EXPECT_EQ(counts(), (LearningStats{1, 1, 0}));
}

// Since "data" is a regular file, the folder inside it cannot be made. Counting and reading fail
// as well, instead of passing this off as an empty history.
TEST_F(LearningStore, DataFolderThatCannotBeCreatedFailsEveryCall) {
    test::write_bytes(tmp / "data", "a file where the folder should be");
    base::Outcome out = append_learning_event(decision(ACTION_ACCEPT_AI_PICK));
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find(data_dir().string()), std::string::npos) << out.error;
    EXPECT_FALSE(learning_stats().stats);
    EXPECT_FALSE(read_learning_events().ok());
}

// The bytes are not UTF-8, so the record has no JSON form. Neither file may exist afterwards, not
// even a CSV with just its header, so the refusal has to come before any file is created.
TEST_F(LearningStore, RecordWithoutUtf8FormIsNotWrittenAtAll) {
    LearningEvent e = decision(ACTION_CHOOSE_THIS_INSTEAD);
    e.user_pick = "DSC_\xe9t\xe9.jpg";
    base::Outcome out = append_learning_event(e);
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(fs::exists(jsonl()));
    EXPECT_FALSE(fs::exists(csv()));
}

// Each writer fills the folder with 5000 copies of its own letter, from 'a' for writer 0 to 'd'
// for writer 3, so a row mixed from two writers matches none of the expected ones. The same number
// always gives the same record, which lets the check below rebuild it. Odd writers accept and even
// ones replace.
LearningEvent writer_event(int w) {
    return decision(w % 2 ? ACTION_ACCEPT_AI_PICK : ACTION_CHOOSE_THIS_INSTEAD,
                    std::string(5000, static_cast<char>('a' + w)));
}

TEST_F(LearningStore, ConcurrentAppendsNeverInterleaveRecords) {
    // Two running instances append to the same files; threads exercise the
    // same file-level guarantees. Long records make a torn write visible.
    constexpr int WRITERS = 4;
    // Four writers with 50 appends each make 200 records, split evenly into 100 accepts and 100
    // replacements.
    constexpr int EACH = 50;
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([w] {
            const LearningEvent e = writer_event(w);
            for (int i = 0; i < EACH; ++i) EXPECT_TRUE(append_learning_event(e).ok);
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(counts(), (LearningStats{WRITERS * EACH, WRITERS * EACH / 2, WRITERS * EACH / 2}));
    const std::string lines = test::read_all(jsonl());
    // One line feed per record. This catches a stray blank line, which the counts would miss
    // because blank lines are left out of them.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), WRITERS * EACH) << "no blank or extra lines";

    // Just four different rows are possible, one per writer, each with its CR LF.
    std::set<std::string> whole_rows;
    for (int w = 0; w < WRITERS; ++w) whole_rows.insert(learning_csv_row(writer_event(w)));
    const std::string text = test::read_all(csv());
    // A search limited to position 0 is a test for a prefix. A second header, written by a thread
    // that also found no CSV, would show up below as a row that matches no writer.
    ASSERT_EQ(text.rfind(CSV_HEADER, 0), 0u);
    std::size_t rows = 0;
    for (std::size_t at = CSV_HEADER.size(); at < text.size(); ++rows) {
        // The fields hold no line breaks, so the next CR LF is the end of the row. Including its
        // two bytes makes the piece comparable with the output of learning_csv_row.
        std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(whole_rows.count(text.substr(at, end + 2 - at))) << "row " << rows << " is torn or empty";
        at = end + 2;
    }
    // Intact rows alone would not reveal a lost append, so the number of rows has to match as
    // well.
    EXPECT_EQ(rows, static_cast<std::size_t>(WRITERS * EACH));
    // No temporary file of the header creation is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace cull::history
