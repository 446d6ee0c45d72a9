// The scan review driven without any widget: a scan installed with the
// decisions its history restores, decisions recorded, groups opened, and the
// state the window shows read back.
#include "review/scan_review.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/vocabulary.h"
#include "history/decision_book.h"
#include "history/verdict_journal.h"
#include "support/fixtures.h"

namespace cull::review {
namespace {

namespace fs = std::filesystem;
namespace cat = analysis::category;

// Builds one scan result whose path lies under the given folder. The measured overall score is
// what ranks the frames of a group, so the numbers the tests pass decide the AI pick; an empty
// group leaves the frame outside every group.
PhotoRef photo(const fs::path& folder, const std::string& name, const std::string& group, double overall,
               std::string_view category = cat::BURST_GROUPS) {
    analysis::PhotoResult r;
    r.file_path = (folder / name).string();
    r.file_name = name;
    r.group_id = group;
    r.category = std::string(category);
    r.overall_score = analysis::Score::measured(overall);
    return std::make_shared<const analysis::PhotoResult>(std::move(r));
}

// One history event as JSON. Here the action comes before the group, while record_decision takes
// the group before the action; all are strings, so a swap would still compile. In both, the AI
// pick precedes the user's pick.
nlohmann::json decision(const fs::path& folder, const std::string& action, const std::string& group,
                        const std::string& ai, const std::string& user) {
    return {{"action", action}, {"folder", folder.string()}, {"group_id", group},
            {"ai_pick", ai},    {"user_pick", user}};
}

// Shared setup: seven frames on a temporary folder, a review with a listener, and a log of what
// the listener heard. Members are destroyed in reverse order, so the review goes before the log
// its listener writes to, and the folder goes last.
class ScanReviewTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    // Initialised from tmp, so it has to be declared after it.
    fs::path shoot = tmp / "shoot";
    std::vector<PhotoRef> results;
    // Each notification as a pair of change and group, in the order received. Tests that count
    // notifications clear this after installing, so the count covers their own calls alone.
    std::vector<std::pair<ScanReview::Change, std::string>> heard;
    ScanReview review;

    void SetUp() override {
        fs::create_directories(shoot);
        // The scores fix the AI picks: b (80 over 60) for G001, d for the tied G002 and f (50 over
        // 40) for G003. With c in no group, seven results give three groups.
        results = {
            photo(shoot, "a.jpg", "G001", 60), photo(shoot, "b.jpg", "G001", 80),  // G001: AI pick b
            photo(shoot, "c.jpg", "", 90, cat::TOP_PICKS),                           // in no group
            photo(shoot, "d.jpg", "G002", 70), photo(shoot, "e.jpg", "G002", 70),  // tie: d first
            photo(shoot, "f.jpg", "G003", 50), photo(shoot, "g.jpg", "G003", 40),
        };
        review.add_listener([this](ScanReview::Change c, const std::string& g) { heard.emplace_back(c, g); });
    }

    // Builds the decision book from the events and installs the fixture's results with it. An
    // empty list stands for a folder with no past decisions.
    void install(std::vector<nlohmann::json> history) {
        auto book = std::make_shared<history::DecisionBook>(history::DecisionBook::from_events(history));
        review.install(ScanReview::prepare(results, shoot, "Sports/Action", std::move(book)));
    }
};

TEST_F(ScanReviewTest, InstallRestoresTheDecisionsOfThisFolderAndAiPick) {
    // The first two events match this folder and the current AI pick. Each of the G003 events
    // fails on one point only: the first names x.jpg where the AI pick is now f.jpg, the second
    // has the right pick but another folder. G003 must therefore stay undecided.
    install({
        decision(shoot, "choose_this_instead", "G001", "b.jpg", "a.jpg"),
        decision(shoot, "accept_ai_pick", "G002", "d.jpg", "d.jpg"),
        decision(shoot, "choose_this_instead", "G003", "x.jpg", "g.jpg"),             // another AI pick
        decision(tmp / "elsewhere", "choose_this_instead", "G003", "f.jpg", "g.jpg"),  // another folder
    });
    EXPECT_EQ(review.results().size(), 7u);
    ASSERT_EQ(review.groups().size(), 3u);
    EXPECT_EQ(review.groups()[0]->best, "b.jpg");
    EXPECT_EQ(review.groups()[1]->best, "d.jpg");  // a tie goes to the earlier frame
    EXPECT_EQ(review.folder(), shoot);
    EXPECT_EQ(review.profile(), "Sports/Action");
    // Accepting the AI pick counts as reviewed just as overriding it does.
    EXPECT_EQ(review.reviewed(), (std::set<std::string>{"G001", "G002"}));
    EXPECT_EQ(review.your_pick_name("G001"), "a.jpg");
    EXPECT_EQ(review.reviewer_picks(), (std::map<std::string, std::string>{{"G001", "a.jpg"}, {"G002", "d.jpg"}}));
    // Installing opens no group by itself: the index is -1 and the current group is empty.
    EXPECT_EQ(review.current_group_index(), -1);
    EXPECT_FALSE(review.current_group());
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was heard.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().first, ScanReview::Change::installed);
}

TEST_F(ScanReviewTest, DecisionsShowOnlyForAGroupOfThisScanWithTheSameAiPick) {
    install({});
    heard.clear();
    review.record_decision(shoot.string(), "G003", "choose_this_instead", "f.jpg", "g.jpg");
    // G002 ties at 70 and its AI pick is d.jpg, so a decision made against e.jpg doesn't apply to
    // it.
    review.record_decision(shoot.string(), "G002", "choose_this_instead", "e.jpg", "d.jpg");  // stale AI pick
    review.record_decision(shoot.string(), "", "accept_ai_pick", "c.jpg", "c.jpg");            // no group
    review.record_decision(shoot.string(), "G009", "accept_ai_pick", "z.jpg", "z.jpg");        // not in this scan
    EXPECT_EQ(review.your_picks(), (std::map<std::string, std::string>{{"G003", "g.jpg"}}));
    // Four decisions were recorded but one notification came: those that don't show are not
    // announced.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(ScanReview::Change::decision, std::string("G003")));

    // The book keeps every decision of a group, so a later scan finds them.
    EXPECT_TRUE(review.book()->find(shoot, "G003", "f.jpg").has_value());
    // The lookup uses the AI pick that was recorded, e.jpg, so even the decision that didn't show
    // is kept.
    EXPECT_TRUE(review.book()->find(shoot, "G002", "e.jpg").has_value());

    // Returns true, so recording the decision had not marked the group as reviewed; that is a step
    // of its own. Decisions restored on install, by contrast, arrive already reviewed.
    EXPECT_TRUE(review.mark_reviewed("G003"));
    EXPECT_FALSE(review.mark_reviewed("G003"));  // already reviewed: nothing to tell
    EXPECT_FALSE(review.mark_reviewed(""));
    EXPECT_EQ(review.reviewed(), (std::set<std::string>{"G003"}));
}

TEST_F(ScanReviewTest, ARescanFindsTheDecisionsRecordedInTheBook) {
    install({});
    // The folder is recorded with a trailing slash and looked up below without one; both spellings
    // must lead to the same decisions.
    review.record_decision(shoot.string() + "/", "G001", "choose_this_instead", "b.jpg", "a.jpg");
    // Taken before the clear, so that the same book can be handed to the second install.
    auto book = review.book();
    review.clear();
    EXPECT_TRUE(review.results().empty());
    EXPECT_TRUE(review.groups().empty());
    EXPECT_TRUE(review.reviewed().empty());
    review.install(ScanReview::prepare(results, shoot, "Auto Detect", book));
    EXPECT_EQ(review.reviewed(), (std::set<std::string>{"G001"}));
    EXPECT_EQ(review.your_pick_name("G001"), "a.jpg");
    ASSERT_TRUE(review.your_pick_in(*review.groups()[0]));
    EXPECT_EQ(review.your_pick_in(*review.groups()[0])->file_name, "a.jpg");
}

TEST_F(ScanReviewTest, OpeningAGroupPutsItAndItsAiPickOnShow) {
    install({});
    heard.clear();
    // Three calls, three on_show notifications. show_photo comes last and moves the photo on show
    // to e.jpg, while the group's AI pick remains d.jpg.
    review.set_group_index(1);
    review.open_group(review.groups()[1]);
    review.show_photo(review.groups()[1]->items[1]);
    EXPECT_EQ(review.current_group_index(), 1);
    EXPECT_EQ(review.current_group()->group, "G002");
    EXPECT_EQ(review.ai_pick_for_group()->file_name, "d.jpg");
    EXPECT_EQ(review.current_photo()->file_name, "e.jpg");
    EXPECT_EQ(heard.size(), 3u);
    for (const auto& [change, group] : heard) EXPECT_EQ(change, ScanReview::Change::on_show);

    review.clear();
    EXPECT_EQ(review.current_group_index(), -1);
    EXPECT_FALSE(review.current_group());
    EXPECT_FALSE(review.current_photo());
    EXPECT_FALSE(review.ai_pick_for_group());
}

TEST_F(ScanReviewTest, AReviewerPickThatIsNoMemberGoesToNoExport) {
    // gone.jpg is in no group of this scan. The decision still counts and its name can be read,
    // but it resolves to no photo, so the picks for export leave it out.
    install({decision(shoot, "choose_this_instead", "G001", "b.jpg", "gone.jpg")});
    EXPECT_EQ(review.reviewed(), (std::set<std::string>{"G001"}));
    EXPECT_EQ(review.your_pick_name("G001"), "gone.jpg");
    EXPECT_FALSE(review.your_pick_in(*review.groups()[0]));
    EXPECT_TRUE(review.reviewer_picks().empty());
}

// A running scan's stretches, appended one after the other, leave the review
// as one install of the whole list would: records, groups in their listed
// order (a stack found later still comes first), restored decisions; only
// the end of the scan makes it complete.
TEST_F(ScanReviewTest, StretchesAppendedEqualOneInstall) {
    // G004 comes last in the results but must be listed first, because it is a stack and the other
    // groups are bursts.
    results.push_back(photo(shoot, "h.jpg", "G004", 30, cat::STACK_GROUPS));
    results.push_back(photo(shoot, "i.jpg", "G004", 20, cat::STACK_GROUPS));
    const std::vector<nlohmann::json> history = {decision(shoot, "choose_this_instead", "G001", "b.jpg", "a.jpg"),
                                                 decision(shoot, "accept_ai_pick", "G004", "h.jpg", "h.jpg")};
    auto book = std::make_shared<history::DecisionBook>(history::DecisionBook::from_events(history));
    ScanReview whole;
    whole.install(ScanReview::prepare(results, shoot, "Sports/Action", book));

    // Half-open ranges over the nine results: a to c, d to g, then h and i. No group is split
    // between two stretches.
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{0, 3}, {3, 7}, {7, 9}}) {
        std::vector<PhotoRef> stretch(results.begin() + static_cast<long>(from), results.begin() + static_cast<long>(to));
        ScanReview::Installed piece = ScanReview::prepare(stretch, shoot, "Sports/Action", book);
        // Only the first piece brings the book. The decision on G004 must still show, although its
        // piece arrives with none.
        if (from != 0) piece.book = nullptr;
        review.append(std::move(piece));
        EXPECT_FALSE(review.complete());
        // G001 is opened at index 0 while it is the first group, so that G004's later arrival has
        // something to push down.
        if (from == 0) {
            review.open_group(review.groups()[0]);
            review.set_group_index(0);
        }
    }
    // The elements are shared pointers and compare by address, so this asks for the very same
    // records in the same order, not just equal ones.
    EXPECT_EQ(review.results(), whole.results());
    ASSERT_EQ(review.groups().size(), whole.groups().size());
    for (std::size_t i = 0; i < whole.groups().size(); ++i)
        EXPECT_EQ(review.groups()[i]->group, whole.groups()[i]->group) << i;
    EXPECT_EQ(review.groups()[0]->group, "G004");
    EXPECT_EQ(review.reviewed(), whole.reviewed());
    EXPECT_EQ(review.your_picks(), whole.your_picks());
    EXPECT_EQ(review.folder(), shoot);
    // The group on show keeps its place in the list as groups come in before it.
    EXPECT_EQ(review.current_group()->group, "G001");
    // The index was set to 0; G004 coming in ahead moved it to 1 without another call.
    EXPECT_EQ(review.current_group_index(), 1);
    review.complete_scan();
    EXPECT_TRUE(review.complete());
    EXPECT_EQ(heard.back().first, ScanReview::Change::completed);
}


// Verdicts across re-scans: the journal's lines restore them, but a verdict
// given here that the journal may not hold (unsaved, or given after the
// scan read it) stays, unless the journal has a newer line.
class ScanReviewVerdicts : public ScanReviewTest {
protected:
    fs::path journal = tmp / "verdicts.jsonl";

    void SetUp() override {
        ScanReviewTest::SetUp();
        for (const PhotoRef& r : results) test::write_bytes(r->file_path, r->file_name);
    }
    // A line another process wrote at `time`.
    void line(const std::string& name, history::Verdict verdict, const std::string& time) {
        const std::optional<history::FileIdentity> file = history::file_identity(shoot / name);
        ASSERT_TRUE(file);
        ASSERT_TRUE(history::append_verdicts(journal, {{*file, verdict, shoot.string(), time}}).ok);
    }
    history::VerdictBook read() {
        std::optional<history::VerdictBook> book = history::VerdictBook::read(journal);
        EXPECT_TRUE(book);
        return book ? std::move(*book) : history::VerdictBook{};
    }
    void rescan(const history::VerdictBook& book) {
        review.clear();
        review.install(ScanReview::prepare(results, shoot, "Auto Detect", nullptr, &book));
    }
    std::string shown(const std::string& name) const {
        const ScanReview::PhotoVerdict* held = review.verdict_of((shoot / name).string());
        if (!held) return "-";
        return history::verdict_text(held->verdict) + (held->unsaved ? " unsaved" : "") +
               (held->earlier_version ? " earlier" : "");
    }
};

constexpr const char* LONG_AGO = "2001-01-01T00:00:00Z";
constexpr const char* LATER = "2999-01-01T00:00:00Z";
const history::Verdict PICK{history::Flag::pick, 0, history::ColorLabel::none};
const history::Verdict REJECT{history::Flag::reject, 0, history::ColorLabel::none};
const history::Verdict TWO_STARS{history::Flag::none, 2, history::ColorLabel::none};

TEST_F(ScanReviewVerdicts, UnsavedVerdictsOutliveARescanOverOlderLines) {
    line("a.jpg", REJECT, LONG_AGO);
    line("b.jpg", REJECT, LONG_AGO);
    rescan(read());
    ASSERT_EQ(shown("a.jpg"), "\u2716");
    // The journal cannot be written: these are unsaved.
    review.set_verdict((shoot / "a.jpg").string(), PICK, false);
    review.set_verdict((shoot / "b.jpg").string(), PICK, false);
    review.set_verdict((shoot / "c.jpg").string(), TWO_STARS, false);
    // Meanwhile another window gave b a newer verdict.
    line("b.jpg", TWO_STARS, LATER);

    rescan(read());
    EXPECT_EQ(shown("a.jpg"), "\u2714 unsaved") << "over the journal's older line";
    EXPECT_EQ(shown("b.jpg"), "\u2605\u2605") << "the newer line wins";
    EXPECT_EQ(shown("c.jpg"), "\u2605\u2605 unsaved");

    // A scan of another folder does not drop them: back in this one, they
    // are there still; a changed file's verdict is an earlier version's.
    review.clear();
    review.install(
        ScanReview::prepare({photo(tmp.path(), "elsewhere.jpg", "", 50)}, tmp.path(), "Auto Detect", nullptr));
    EXPECT_EQ(review.verdicts().size(), 0u);
    test::write_bytes(shoot / "c.jpg", "changed since");
    rescan(read());
    EXPECT_EQ(shown("a.jpg"), "\u2714 unsaved");
    EXPECT_EQ(shown("c.jpg"), "\u2605\u2605 unsaved earlier");

    // Saved at last, the journal's line is the verdict from then on.
    review.set_verdict((shoot / "a.jpg").string(), REJECT, true);
    line("a.jpg", REJECT, history::verdict_time_now());
    rescan(read());
    EXPECT_EQ(shown("a.jpg"), "\u2716");
}

// The end of a scan installs what the journal said when the worker read it:
// verdicts given on the rows already on screen after that read stay, a
// verdict taken off included.
TEST_F(ScanReviewVerdicts, VerdictsGivenAfterTheJournalWasReadAreKept) {
    line("a.jpg", REJECT, LONG_AGO);
    line("d.jpg", REJECT, LONG_AGO);
    const history::VerdictBook before = read();
    review.append(ScanReview::prepare({results.begin(), results.begin() + 4}, shoot, "Auto Detect", nullptr,
                                      &before));
    ASSERT_EQ(shown("a.jpg"), "\u2716");
    const history::VerdictBook at_the_end = read();  // the worker reads the journal
    review.set_verdict((shoot / "a.jpg").string(), history::Verdict{}, true);
    line("a.jpg", history::Verdict{}, history::verdict_time_now());
    review.set_verdict((shoot / "b.jpg").string(), PICK, true);
    line("b.jpg", PICK, history::verdict_time_now());
    // A line another process wrote after the read is not seen; d keeps the
    // journal's as read.
    line("d.jpg", PICK, history::verdict_time_now());

    review.install(ScanReview::prepare(results, shoot, "Auto Detect", nullptr, &at_the_end));
    EXPECT_EQ(shown("a.jpg"), "-");
    EXPECT_EQ(shown("b.jpg"), "\u2714");
    EXPECT_EQ(shown("d.jpg"), "\u2716");
    EXPECT_EQ(review.verdicts().size(), 2u);
}

TEST_F(ScanReviewVerdicts, APairsVerdictIsItsRawsAndItsCompanionsLineOnlyWithoutOne) {
    const auto pair_of = [&](const std::string& stem) {
        PhotoRef raw = photo(shoot, stem + ".dng", "", 50, cat::REVIEW);
        analysis::PhotoResult jpeg = *raw;
        jpeg.file_name = stem + ".JPG";
        jpeg.file_path = (shoot / jpeg.file_name).string();
        jpeg.why_selected = "Companion of " + raw->file_name;
        test::write_bytes(raw->file_path, "raw " + stem);
        test::write_bytes(jpeg.file_path, "jpeg " + stem);
        // The companion first, as a name in capitals sorts.
        return std::vector<PhotoRef>{std::make_shared<const analysis::PhotoResult>(jpeg), raw};
    };
    results.clear();
    for (const char* stem : {"p", "q", "r", "s"})
        for (PhotoRef& r : pair_of(stem)) results.push_back(std::move(r));
    line("p.JPG", PICK, LONG_AGO);                                              // the RAW has none
    line("q.JPG", PICK, LATER);
    line("q.dng", REJECT, LONG_AGO);                                            // the RAW's wins, however old
    line("r.JPG", PICK, LONG_AGO);
    line("r.dng", history::Verdict{}, LONG_AGO);                                // taken off on the RAW
    line("s.dng", TWO_STARS, LONG_AGO);
    const history::VerdictBook book = read();

    const auto check = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(shown("p.dng"), "\u2714");
        EXPECT_EQ(shown("q.dng"), "\u2716");
        EXPECT_EQ(shown("r.dng"), "-");
        EXPECT_EQ(shown("s.dng"), "\u2605\u2605");
        for (const char* jpeg : {"p.JPG", "q.JPG", "r.JPG", "s.JPG"}) EXPECT_EQ(shown(jpeg), "-") << jpeg;
        EXPECT_EQ(review.verdicts().size(), 3u) << "a pair counts once";
        EXPECT_EQ(review.verdict_map().size(), 3u);
    };
    review.install(ScanReview::prepare(results, shoot, "Auto Detect", nullptr, &book));
    check("installed");

    // Streamed, a companion may come in a stretch before its RAW's.
    review.clear();
    review.append(ScanReview::prepare({results.begin(), results.begin() + 1}, shoot, "Auto Detect", nullptr, &book));
    review.append(ScanReview::prepare({results.begin() + 1, results.end()}, shoot, "Auto Detect", nullptr, &book));
    check("streamed");
}

}  // namespace
}  // namespace cull::review
