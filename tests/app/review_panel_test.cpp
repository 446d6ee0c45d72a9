// The group review panel: what the header, feedback, preview, explanation,
// cards and counter show after each user action, and which groups are
// loaded ahead.
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "app/display/image_render.h"
#include "app/window/styles.h"
#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

// The closing paragraph of the explanation for the top-ranked photo. It is compared as an ending,
// so the reasons listed before it can vary without touching this text.
const QString TOP_RANK_WHY_END = QStringLiteral(
    "\n\nTechnical scores are used internally, but rank and reason are shown here because they "
    "are easier to trust.");

// Each test installs results, fills the table and then acts as a user would. In the groups view
// the fill also opens the first group, so header, preview and cards are ready straight after
// populate_main_table. Images are rendered at once by the base fixture, so no test has to wait for
// pixels.
class ReviewPanelTest : public ReviewTest {
protected:
    // G001: four members, scan order b, a, d, c; a scores highest.
    void install_group_of_four() {
        // Scores 70, 88, 40 and 60 rank the members a, b, c, d, which differs from the scan order.
        // Card 0 is therefore a.jpg and card 3 is d.jpg. lone.jpg is installed last and belongs to
        // no group; one test relies on that position.
        install({photo({"b.jpg", 70.0, "G001", true, "Burst Groups", "Alternate", "High"}),
                 photo({"a.jpg", 88.0, "G001", true, "\u2605\u2605\u2605\u2605\u2605 Top Picks",
                        "Best of burst", "Very High"}),
                 photo({"d.jpg", 40.0, "G001", true, "Review", "Weak duplicate", "Low"}),
                 photo({"c.jpg", 60.0, "G001", true, "Burst Groups", "Grouped similar frame"}),
                 photo({"lone.jpg", 77.0, "", true, "\u2605\u2605\u2605\u2605 Alternates",
                        "Alternate", "High"})});
    }
    QString header() const { return app->group_header_label->text(); }
    QString feedback() const { return app->feedback_status->text(); }
    QString why() const { return app->why_text->toPlainText(); }
    // The canvas holds either an image or a text, so a null pixmap means that the placeholder text
    // is showing.
    bool preview_shown() const { return !app->preview_canvas->pixmap().isNull(); }
};

TEST_F(ReviewPanelTest, OpeningAGroupShowsItsAiPickAndFourCardsInRowsOfThree) {
    install_group_of_four();
    app->populate_main_table();

    EXPECT_EQ(header(), "G001 - Burst Group - 4 images | AI Pick: a.jpg");
    EXPECT_EQ(feedback(), "Reviewing G001: 4 images");
    EXPECT_TRUE(preview_shown());
    // The rendered image has the size of the preview box, while the photo on disk is 64 by 48.
    EXPECT_EQ(app->preview_img.size(), app::PREVIEW_BOX);
    EXPECT_TRUE(why().startsWith("Why selected:\nRank #1 of 4 in this group\n"
                                 "\u2713 Best technical candidate in this group\n"));
    EXPECT_TRUE(why().endsWith(TOP_RANK_WHY_END));
    // Stops the test here if nothing is selected, since the next line reads through the pointer.
    ASSERT_TRUE(app->current_photo);
    EXPECT_EQ(app->current_photo->file_name, "a.jpg");
    // Compares pointers: the selected photo and the AI pick are one shared record, not two equal
    // ones.
    EXPECT_EQ(app->ai_pick_for_group, app->current_photo);
    EXPECT_EQ(app->current_group_index, 0);

    // card and caption look a card up by its grid cell, and caption reads through the result
    // without a check. The count has to be right before the captions are read.
    ASSERT_EQ(card_count(), 4);
    EXPECT_TRUE(card(3)) << "fourth card opens the second row";
    // Card 3 sits at row 3 / 3 = 1, column 3 % 3 = 0. The cell to its right would belong to a
    // fifth card and must be empty.
    EXPECT_EQ(app->group_grid->itemAtPosition(1, 1), nullptr);
    // A card has one style name at a time, and being selected outranks being the AI pick. The
    // caption has room for both badges, so it is the place where both facts show.
    EXPECT_EQ(card(0)->objectName(), app::style::SELECTED);
    EXPECT_EQ(caption(0)->text(),
              "AI PICK / SELECTED - a.jpg\nRank #1 of 4\nVery High confidence\nBest of burst");
    EXPECT_EQ(card(1)->objectName(), app::style::CARD);
    EXPECT_EQ(caption(1)->text(), "b.jpg\nRank #2 of 4\nHigh confidence\nAlternate");
    EXPECT_EQ(caption(3)->text(), "d.jpg\nRank #4 of 4\nLow confidence\nWeak duplicate");
    EXPECT_EQ(thumbnail(0)->pixmap().size(), app::THUMB_BOX);
    EXPECT_EQ(thumbnail(0)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(caption(0)->cursor().shape(), Qt::PointingHandCursor);
    // Equal stretch keeps the three columns equally wide, even in a row that is not full.
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(app->group_grid->columnStretch(column), 1);
    EXPECT_EQ(app->group_counter_label->text(), "Group 1 of 1 | Reviewed 0 | Remaining 1");
}

TEST_F(ReviewPanelTest, ClickingTheThirdCardSelectsItAndKeepsTheGroupHeader) {
    install_group_of_four();
    app->populate_main_table();

    // The click moves the selection from a.jpg to c.jpg, ranked third with 60 points. The group,
    // its AI pick and its header must not follow it.
    caption(2)->click();

    ASSERT_TRUE(app->current_photo);
    EXPECT_EQ(app->current_photo->file_name, "c.jpg");
    EXPECT_EQ(app->ai_pick_for_group->file_name, "a.jpg");
    EXPECT_TRUE(why().startsWith("Why selected:\nRank #3 of 4 in this group\n"
                                 "\u2022 Lower-ranked, but available for manual review"));
    EXPECT_TRUE(caption(2)->text().startsWith("SELECTED - c.jpg\n"));
    EXPECT_EQ(card(2)->objectName(), app::style::SELECTED);
    EXPECT_TRUE(caption(0)->text().startsWith("AI PICK - a.jpg\n"));
    // Once it is no longer selected, the first card falls back to its AI pick style rather than to
    // the plain one.
    EXPECT_EQ(card(0)->objectName(), app::style::AI_PICK);
    EXPECT_EQ(card(1)->objectName(), app::style::CARD);
    EXPECT_EQ(header(), "G001 - Burst Group - 4 images | AI Pick: a.jpg");
    EXPECT_EQ(feedback(), "Reviewing G001: 4 images");

    // A thumbnail click does the same; clicking the AI pick puts both badges back.
    dynamic_cast<app::ClickLabel*>(thumbnail(0))->click();
    // Selection follows the card whichever of its two labels is clicked, and the earlier card
    // loses its badge in the same step.
    EXPECT_EQ(app->current_photo->file_name, "a.jpg");
    EXPECT_TRUE(caption(0)->text().startsWith("AI PICK / SELECTED - "));
    EXPECT_TRUE(caption(2)->text().startsWith("c.jpg\n"));
}

TEST_F(ReviewPanelTest, PhotoRowOfAGroupedPhotoOpensItsGroupWithTheAiPick) {
    install_group_of_four();
    app->view_mode->setCurrentText(QStringLiteral("All Photos"));
    app->populate_main_table();
    EXPECT_FALSE(app->current_group) << "the photo view opens no group";

    // The clicked row belongs to d.jpg, the weakest member, but a grouped photo's row opens the
    // group as a whole. The selection therefore starts on a.jpg and not on the photo that was
    // clicked.
    click_row(*app, row("photo::" + (photos / "d.jpg").string()));

    EXPECT_EQ(header(), "G001 - Burst Group - 4 images | AI Pick: a.jpg");
    EXPECT_EQ(feedback(), "Reviewing G001: 4 images");
    EXPECT_EQ(app->current_photo->file_name, "a.jpg");
    EXPECT_EQ(card(0)->objectName(), app::style::SELECTED);
    EXPECT_EQ(app->current_group_index, -1) << "only opening by position sets the index";
}

TEST_F(ReviewPanelTest, PhotoRowOfALonePhotoKeepsTheContactSheet) {
    install_group_of_four();
    app->populate_main_table();  // groups view: opens G001
    // Keeps the address of the first card. Finding the same address later shows that the cards
    // were left alone and not rebuilt with equal content.
    QFrame* const first_card = card(0);
    const QString counter = app->group_counter_label->text();

    app->view_mode->setCurrentText(QStringLiteral("All Photos"));
    // Setting the combo from code does not send the signal that a user's choice sends, so the
    // table is refilled by an explicit call.
    app->populate_main_table();
    click_row(*app, row("photo::" + (photos / "lone.jpg").string()));

    // A photo without a group puts its own name, category, recommendation and confidence in the
    // header, in place of the group text.
    EXPECT_EQ(header(), "lone.jpg   |   \u2605\u2605\u2605\u2605 Alternates   |   Alternate   |   "
                        "High confidence");
    EXPECT_EQ(feedback(), "Selected lone.jpg");
    EXPECT_TRUE(preview_shown());
    // A photo of no group is ranked against no group, whatever the sheet shows.
    EXPECT_TRUE(why().startsWith("Why selected:\nNot in a group: no near-identical frame was found next to this photo"))
        << why().toStdString();
    EXPECT_FALSE(why().contains("Rank #"));
    EXPECT_EQ(card(0), first_card) << "contact sheet left as drawn";
    EXPECT_EQ(app->current_photo->file_name, "lone.jpg");
    // The AI pick still belongs to G001, whose cards remain on show. Only the current photo has
    // moved on.
    EXPECT_EQ(app->ai_pick_for_group->file_name, "a.jpg");
    EXPECT_EQ(app->group_counter_label->text(), counter);
}

TEST_F(ReviewPanelTest, LonePhotoBeforeAnyGroupSpeaksOfNoGroup) {
    install_group_of_four();
    // Calls show_photo directly, with no table filled and no group opened, so the explanation has
    // no group to fall back on. The last result is lone.jpg.
    app->show_photo(app->results.back(), true);
    EXPECT_TRUE(why().startsWith("Why selected:\nNot in a group: no near-identical frame was found next to this photo"));
    EXPECT_EQ(app->preview_name_label->text(), "lone.jpg") << "the preview names its file";
}

TEST_F(ReviewPanelTest, UnrenderablePhotosShowTheirPlaceholders) {
    // gone.jpg has a record but no file behind it. Its score of 80 makes it the AI pick, so the
    // group opens on the photo that cannot be rendered.
    install({photo({"gone.jpg", 80.0, "G001", false}), photo({"here.jpg", 70.0, "G001"})});
    app->populate_main_table();

    EXPECT_FALSE(preview_shown());
    EXPECT_EQ(app->preview_canvas->text(), "Preview unavailable");
    EXPECT_TRUE(app->preview_img.isNull());
    // The missing thumbnail is a plain label with a text. Its caption stays clickable, which is
    // how the test returns to this photo below.
    EXPECT_EQ(thumbnail(0)->text(), "[No preview]");
    EXPECT_EQ(dynamic_cast<app::ClickLabel*>(thumbnail(0)), nullptr) << "placeholder is not clickable";
    EXPECT_FALSE(thumbnail(1)->pixmap().isNull());

    // The photo with a preview replaces the text; back to the broken one clears the image.
    caption(1)->click();
    EXPECT_TRUE(preview_shown());
    EXPECT_TRUE(app->preview_canvas->text().isEmpty());
    caption(0)->click();
    EXPECT_FALSE(preview_shown());
    EXPECT_EQ(app->preview_canvas->text(), "Preview unavailable");
    // The selection moves to the photo even though no image can be shown for it.
    EXPECT_EQ(app->current_photo->file_name, "gone.jpg");
}

TEST_F(ReviewPanelTest, IndexIsClampedAndRowSelected) {
    // With no groups there is no nearest valid index, so the call has to return before it changes
    // the header or the index.
    app->select_group_by_index(3);  // no summaries: nothing at all
    EXPECT_EQ(header(), "Select a group to begin.");
    EXPECT_EQ(app->current_group_index, -1);

    install_groups(3, 2);
    app->populate_main_table();
    // An index past the end is pulled back to the last group, here from 99 to 2, and a negative
    // one is raised to 0. The table row is selected along with the group, so table and panel stay
    // in step.
    app->select_group_by_index(99);
    EXPECT_EQ(app->current_group_index, 2);
    EXPECT_EQ(app->current_group->group, "G003");
    EXPECT_EQ(selected_rows(*app), std::vector<int>{row("group::G003")});
    EXPECT_EQ(app->group_counter_label->text(), "Group 3 of 3 | Reviewed 0 | Remaining 3");

    app->select_group_by_index(-4);
    EXPECT_EQ(app->current_group_index, 0);
    EXPECT_EQ(app->current_group->group, "G001");
    EXPECT_EQ(selected_rows(*app), std::vector<int>{row("group::G001")});
}

TEST_F(ReviewPanelTest, CounterCountsEachGroupOnce) {
    install_groups(12, 2);
    app->populate_main_table();
    EXPECT_EQ(app->group_counter_label->text(), "Group 1 of 12 | Reviewed 0 | Remaining 12");
    app->mark_current_group_reviewed();
    EXPECT_EQ(app->group_counter_label->text(), "Group 1 of 12 | Reviewed 1 | Remaining 11");
    // Marking the same group twice must not count twice, or Remaining would drop to 10 while
    // eleven groups are still open.
    app->mark_current_group_reviewed();
    EXPECT_EQ(app->group_counter_label->text(), "Group 1 of 12 | Reviewed 1 | Remaining 11");
}

// Which groups are loaded ahead: the shown one, then two groups in the
// direction of travel and one behind, in the table's order.
class NeighbourLoadTest : public ReviewPanelTest {
protected:
    void SetUp() override {
        ReviewPanelTest::SetUp();
        install_groups(5, 2);
        app->populate_main_table();  // opens G001
        // Opening G001 has already loaded images. Emptying the cache makes the later checks see
        // only what the next move loads, while G001 stays the current group and so the starting
        // point for the direction of travel.
        app->display_images->reset();
    }
    // Needs the thumbnails of both members, unlike any_cached below, which is satisfied by a
    // single image of either kind.
    bool thumbs_cached(const std::string& group) const {
        return cached(group + "_0.jpg", app::DisplayKind::thumbnail) &&
               cached(group + "_1.jpg", app::DisplayKind::thumbnail);
    }
    bool any_cached(const std::string& group) const {
        for (auto kind : {app::DisplayKind::thumbnail, app::DisplayKind::preview})
            if (cached(group + "_0.jpg", kind) || cached(group + "_1.jpg", kind)) return true;
        return false;
    }
    // Which of G001..G005 have anything cached, e.g. "-2-45".
    std::string loaded() const {
        // Builds one character per group: its digit if anything of it is cached, otherwise a dash.
        // A single string then shows missing loads and unwanted ones alike.
        std::string out;
        for (int g = 1; g <= 5; ++g)
            out += any_cached("G00" + std::to_string(g)) ? static_cast<char>('0' + g) : '-';
        return out;
    }
};

TEST_F(NeighbourLoadTest, MovingDownLoadsTwoAheadAndOneBehind) {
    app->select_group_by_index(2);  // from G001: down the table
    // G003 is shown, G004 and G005 lie ahead and G002 is the one behind. G001 is two steps behind
    // and stays out.
    EXPECT_EQ(loaded(), "-2345");
    EXPECT_TRUE(thumbs_cached("G004"));
    // Member 0 scores 90 and member 1 scores 89, so the file ending in _0 is the AI pick, the
    // photo a group opens on. Only that one gets a large preview ahead of time.
    EXPECT_TRUE(cached("G004_0.jpg", app::DisplayKind::preview));
    EXPECT_FALSE(cached("G004_1.jpg", app::DisplayKind::preview))
        << "only what opening a group shows first is loaded ahead";
}

TEST_F(NeighbourLoadTest, MovingUpLoadsTwoAboveAndOneBelow) {
    app->select_group_by_index(3);
    // Going to G004 was only needed to set the starting point. Its own loads are dropped so that
    // they cannot mix with those of the move up.
    app->display_images->reset();
    app->select_group_by_index(2);  // from G004: up the table
    // Moving up turns the window round: G002 and G001 are now ahead, and G004 is the one behind.
    EXPECT_EQ(loaded(), "1234-");
}

TEST_F(NeighbourLoadTest, EndsLoadOnlyWhatExists) {
    app->select_group_by_index(4);
    EXPECT_EQ(loaded(), "---45") << "G006 and G007 do not exist";
    // Without this reset G004 and G005 would still be cached and would show up in the next check.
    app->display_images->reset();
    app->select_group_by_index(0);
    EXPECT_EQ(loaded(), "12---") << "nothing before the first group";
}

TEST_F(NeighbourLoadTest, RowClickLoadsNeighboursToo) {
    // A click on the row goes through the table's selection instead of an index, and has to end
    // with the same groups loaded as the move by index to G003.
    click_row(*app, row("group::G003"));
    EXPECT_EQ(app->current_group->group, "G003");
    EXPECT_EQ(loaded(), "-2345");
}

TEST_F(NeighbourLoadTest, NeighboursFollowTheTableOrder) {
    // The photo view lists no groups: the summaries' order stands in.
    app->view_mode->setCurrentText(QStringLiteral("All Photos"));
    app->populate_main_table();
    // The click lands on the second member of G003, which opens the whole group. Its neighbours
    // then come from the order of the summaries, as no group row exists to follow.
    click_row(*app, row("photo::" + (photos / "G003_1.jpg").string()));
    EXPECT_EQ(app->current_group->group, "G003");
    EXPECT_EQ(loaded(), "-2345");
}

// Counts the widgets given to an object as children.
class ChildCounter : public QObject {
public:
    int added = 0;
    // Qt sends ChildAdded each time an object gets a new child. Returning false lets the event go
    // on to the watched widget, so counting does not change its behaviour.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) ++added;
        return false;
    }
};

TEST_F(NeighbourLoadTest, OpeningByIndexShowsTheGroupOnce) {
    ChildCounter cards;
    // Installed after SetUp has drawn G001, so those cards are not counted.
    app->group_inner->installEventFilter(&cards);
    app->select_group_by_index(1);
    app->group_inner->removeEventFilter(&cards);
    // Opening by index also selects the table row, and a selected row opens a group by itself. If
    // both paths drew the cards, the two members would be counted as four.
    EXPECT_EQ(cards.added, 2) << "one card per member, made once";
}

}  // namespace
}  // namespace cull::test
