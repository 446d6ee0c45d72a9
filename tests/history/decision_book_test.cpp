// Which recorded decision, if any, applies to a group of a scan.
#include "history/decision_book.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "history/json_line.h"
#include "history/learning_event.h"
#include "history_env.h"

namespace cull::history {
namespace {

namespace fs = std::filesystem;

struct Recorded {
    std::string folder;
    std::string action;
    std::string group;
    std::string ai_pick;
    std::string user_pick;
};

nlohmann::json event(const Recorded& r) {
    return {{"timestamp", "2025-03-01T14:05:09"}, {"action", r.action}, {"profile", "Auto Detect"},
            {"folder", r.folder},   {"group_id", r.group},   {"ai_pick", r.ai_pick},
            {"user_pick", r.user_pick}};
}

// A shoot folder, a link to it, and the working directory set to its parent
// so that relative spellings can be tried.
class DecisionBookTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path shoot = tmp / "shoot";
    fs::path other = tmp / "other";
    fs::path link = tmp / "link";
    fs::path old_cwd = fs::current_path();

    void SetUp() override {
        fs::create_directories(shoot);
        fs::create_directories(other);
        fs::create_directory_symlink(shoot, link);
        fs::current_path(tmp.path());
    }
    void TearDown() override { fs::current_path(old_cwd); }
};

TEST_F(DecisionBookTest, AppliesOnlyToTheSameFolderGroupAndAiPick) {
    const std::string s = shoot.string();
    const std::vector<Recorded> history = {
        {s, "accept_ai_pick", "G001", "A1.jpg", "A1.jpg"},
        {s, "choose_this_instead", "G002", "B1.jpg", "B3.jpg"},
        // Two decisions for one group: the later one wins, whichever kind.
        {s, "choose_this_instead", "G003", "C1.jpg", "C2.jpg"},
        {s, "accept_ai_pick", "G003", "C1.jpg", "C1.jpg"},
        {s, "accept_ai_pick", "G004", "D1.jpg", "D1.jpg"},
        {s, "choose_this_instead", "G004", "D1.jpg", "D4.jpg"},
        // Same group of another folder, and the same group id with another
        // AI pick (a scan with another profile): neither touches G005 here.
        {other.string(), "choose_this_instead", "G005", "E1.jpg", "E2.jpg"},
        {s, "choose_this_instead", "G005", "X1.jpg", "E2.jpg"},
        // The same folder spelt four other ways.
        {s + "/", "choose_this_instead", "G006", "F1.jpg", "F2.jpg"},
        {"  " + s + " \t", "choose_this_instead", "G007", "H1.jpg", "H2.jpg"},
        {"shoot", "choose_this_instead", "G008", "J1.jpg", "J2.jpg"},
        {link.string(), "choose_this_instead", "G009", "K1.jpg", "K2.jpg"},
        {tmp.path().string() + "/other/../shoot", "choose_this_instead", "G010", "L1.jpg", "L2.jpg"},
        // An accept whose user pick differs is still an accept of the AI pick.
        {s, "accept_ai_pick", "G011", "M1.jpg", "M9.jpg"},
        // Neither decision kind, or a blank folder: never a decision.
        {s, "skip", "G012", "N1.jpg", "N2.jpg"},
        {"   ", "choose_this_instead", "G013", "P1.jpg", "P2.jpg"},
    };
    std::vector<nlohmann::json> events;
    for (const Recorded& r : history) events.push_back(event(r));
    const DecisionBook book = DecisionBook::from_events(events);

    struct Case {
        fs::path folder;
        std::string group, ai_pick;
        std::optional<ReviewDecision> expected;
    };
    const ReviewDecision accepted_c{"accept_ai_pick", "C1.jpg"};
    const std::vector<Case> cases = {
        {shoot, "G001", "A1.jpg", ReviewDecision{"accept_ai_pick", "A1.jpg"}},
        {shoot, "G002", "B1.jpg", ReviewDecision{"choose_this_instead", "B3.jpg"}},
        {shoot, "G003", "C1.jpg", accepted_c},
        {shoot, "G004", "D1.jpg", ReviewDecision{"choose_this_instead", "D4.jpg"}},
        {shoot, "G005", "E1.jpg", std::nullopt},
        {other, "G005", "E1.jpg", ReviewDecision{"choose_this_instead", "E2.jpg"}},
        {shoot, "G006", "F1.jpg", ReviewDecision{"choose_this_instead", "F2.jpg"}},
        {shoot, "G007", "H1.jpg", ReviewDecision{"choose_this_instead", "H2.jpg"}},
        {shoot, "G008", "J1.jpg", ReviewDecision{"choose_this_instead", "J2.jpg"}},
        {shoot, "G009", "K1.jpg", ReviewDecision{"choose_this_instead", "K2.jpg"}},
        {shoot, "G010", "L1.jpg", ReviewDecision{"choose_this_instead", "L2.jpg"}},
        {shoot, "G011", "M1.jpg", ReviewDecision{"accept_ai_pick", "M1.jpg"}},
        {shoot, "G012", "N1.jpg", std::nullopt},
        {shoot, "G013", "P1.jpg", std::nullopt},
        {"", "G013", "P1.jpg", std::nullopt},
        // The query folder may be spelt any way too.
        {link / "", "G003", "C1.jpg", accepted_c},
        {"shoot/", "G003", "C1.jpg", accepted_c},
        // Same group and folder, another AI pick: another scan.
        {shoot, "G001", "A2.jpg", std::nullopt},
        {shoot, "G099", "A1.jpg", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string() + " " + c.group + " " + c.ai_pick);
        EXPECT_EQ(book.find(c.folder, c.group, c.ai_pick), c.expected);
        // The per-folder view agrees with single look-ups.
        const auto all = book.for_folder(c.folder);
        auto it = all.find({c.group, c.ai_pick});
        EXPECT_EQ(it == all.end() ? std::nullopt : std::optional(it->second), c.expected);
    }
}

TEST_F(DecisionBookTest, ADecisionRecordedNowOverridesTheHistory) {
    DecisionBook book = DecisionBook::from_events(
        {event({shoot.string(), "choose_this_instead", "G001", "A1.jpg", "A2.jpg"})});
    book.record(" shoot ", "G001", "A1.jpg", {"accept_ai_pick", "A1.jpg"});
    EXPECT_EQ(book.find(shoot, "G001", "A1.jpg"), (ReviewDecision{"accept_ai_pick", "A1.jpg"}));
    book.record(link.string(), "G001", "A1.jpg", {"choose_this_instead", "A3.jpg"});
    EXPECT_EQ(book.find(shoot, "G001", "A1.jpg"), (ReviewDecision{"choose_this_instead", "A3.jpg"}));
    EXPECT_EQ(book.size(), 3u);
}

TEST_F(DecisionBookTest, LoadSkipsDamagedAndForeignLinesAndAMissingFileIsEmpty) {
    EXPECT_EQ(DecisionBook::load(tmp / "none.jsonl").size(), 0u);
    EXPECT_TRUE(DecisionBook::load(tmp / "none.jsonl").read_error().empty());

    const std::string s = shoot.string();
    const auto line = [](const Recorded& r) { return event(r).dump() + "\n"; };
    const fs::path jsonl = tmp / "history.jsonl";
    test::write_bytes(jsonl, line({s, "choose_this_instead", "G001", "A1.jpg", "A2.jpg"}) +
                                 "{\"action\": \"accept_ai_pick\", \"folder\": \n" +  // cut off
                                 "\n" +                                                  // blank
                                 "[1, 2, 3]\n" +                                         // not a record
                                 "{\"action\": \"accept_ai_pick\", \"folder\": 7, \"group_id\": \"G002\", "
                                 "\"ai_pick\": \"B1.jpg\", \"user_pick\": \"B1.jpg\"}\r\n" +  // wrong type
                                 std::string("{\"folder\": \"\xff\xfe\"}\n") +  // not UTF-8
                                 line({s, "accept_ai_pick", "G003", "C1.jpg", "C1.jpg"}) +
                                 // last line without a line end, written on another platform
                                 event({s, "choose_this_instead", "G001", "A1.jpg", "A4.jpg"}).dump());
    const DecisionBook book = DecisionBook::load(jsonl);
    EXPECT_EQ(book.size(), 3u);
    EXPECT_EQ(book.find(shoot, "G001", "A1.jpg"), (ReviewDecision{"choose_this_instead", "A4.jpg"}));
    EXPECT_EQ(book.find(shoot, "G002", "B1.jpg"), std::nullopt);
    EXPECT_EQ(book.find(shoot, "G003", "C1.jpg"), (ReviewDecision{"accept_ai_pick", "C1.jpg"}));
}

TEST_F(DecisionBookTest, ReadsTheLinesTheHistoryWrites) {
    auto ai = test::measured_photo("IMG_0001.jpg", "G001", 62.3);
    auto user = test::measured_photo("IMG_0002.jpg", "G001", 58.0);
    const LearningEvent e =
        make_learning_event(ACTION_CHOOSE_THIS_INSTEAD, ai, user, {}, "Auto Detect", shoot.string() + "/");
    const fs::path jsonl = tmp / "history.jsonl";
    test::write_bytes(jsonl, json_line(e).text);
    EXPECT_EQ(DecisionBook::load(jsonl).find(shoot, "G001", "IMG_0001.jpg"),
              (ReviewDecision{"choose_this_instead", "IMG_0002.jpg"}));
}

}  // namespace
}  // namespace cull::history
