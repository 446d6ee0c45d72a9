// The window's layout on laptop and desktop screens with short and long file
// names: cards inside the contact sheet, a usable table, one whole row of
// cards, a preview area of one size, and a divider that moves both ways.
#include <QApplication>
#include <QPlainTextEdit>
#include <QSettings>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include "app/panel/card_layout.h"
#include "app/panel/histogram_view.h"
#include "app/window/elided_label.h"
#include "app/window/window_geometry.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

// A file name of exactly `length` characters, as cameras and renaming tools
// make them ("2024-06-15_Hochzeit_Mueller-Schmidt_Kirche_Zeremonie_0001.jpg").
std::string name_of_length(std::size_t length, int member) {
    const std::string words = "2024-06-15_Hochzeit_Mueller-Schmidt_Kirche_Zeremonie_Empfang_Tanz_";
    std::string name = std::to_string(member) + "_";
    while (name.size() + 4 < length) name += words[(name.size() - 2) % words.size()];
    return name.substr(0, length - 4) + ".jpg";
}

// `rect` of `widget` in `ancestor`'s coordinates.
QRect rect_in(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

class LayoutTest : public ReviewTest {
protected:
    void open_group_of(std::size_t name_length) {
        std::vector<app::PhotoRef> shoot;
        for (int m = 0; m < 5; ++m)
            shoot.push_back(photo({name_of_length(name_length, m), 90.0 - m, "G001"}));
        // The last frame has no file: its preview is "Preview unavailable".
        shoot.push_back(photo({name_of_length(name_length, 9), 10.0, "G001", false}));
        install(std::move(shoot));
        app->populate_main_table();
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    QSplitter* body() const { return root->findChild<QSplitter*>(); }

    // Every card and its "Use This" button lie inside the sheet's visible width.
    void expect_cards_fit(const std::string& where) {
        const QWidget* viewport = app->group_canvas->viewport();
        for (int i = 0; i < card_count(); ++i) {
            const QRect card_rect = rect_in(card(i), viewport);
            EXPECT_GE(card_rect.left(), 0) << where << " card " << i;
            EXPECT_LE(card_rect.right(), viewport->width() - 1) << where << " card " << i;
            const QRect button = rect_in(use_this(i), viewport);
            EXPECT_GE(button.left(), 0) << where << " button " << i;
            EXPECT_LE(button.right(), viewport->width() - 1) << where << " button " << i;
            EXPECT_GT(button.width(), 0) << where << " button " << i;
        }
    }
};

TEST_F(LayoutTest, ScreensAndNameLengths) {
    struct Screen {
        int width, height;
    };
    for (const Screen screen : {Screen{1366, 768}, Screen{1920, 1080}}) {
        for (const std::size_t length : {8u, 33u, 60u}) {
            const std::string where = std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                                      ", names of " + std::to_string(length);
            ASSERT_EQ(name_of_length(length, 1).size(), length);
            TearDown();
            SetUp();
            const app::WindowGeometry g = app::fit_to_screen(screen.width, screen.height);
            root->resize(g.width, g.height);
            root->show();
            settle();
            open_group_of(length);
            ASSERT_EQ(card_count(), 6) << where;

            expect_cards_fit(where);
            EXPECT_GE(app->table_frame->width() * 5, root->width()) << where;
            // Short of width the group table scrolls sideways rather than take
            // the review panel's room; every column can be reached.
            int columns = 0;
            for (int c = 0; c < app->tree->model()->columnCount(); ++c) columns += app->tree->columnWidth(c);
            EXPECT_GE(app->tree->horizontalScrollBar()->maximum() + app->tree->viewport()->width(), columns)
                << where;
            // The first row of cards shows whole.
            const QRect first = rect_in(card(0), app->group_canvas->viewport());
            EXPECT_GE(first.top(), 0) << where;
            EXPECT_LE(first.bottom(), app->group_canvas->viewport()->height() - 1) << where;
            // The header is shortened to its pane, never widening it.
            const QWidget* pane = body()->widget(1);
            EXPECT_LE(rect_in(app->group_header_label, pane).right(), pane->width() - 1) << where;
            auto* header = dynamic_cast<app::ElidedLabel*>(app->group_header_label);
            ASSERT_NE(header, nullptr);
            EXPECT_TRUE(header->text().contains(QString::fromStdString(name_of_length(length, 0))));

            // An image and "Preview unavailable" take the same room.
            ASSERT_FALSE(app->preview_canvas->pixmap().isNull()) << where;
            const QSize with_image = app->preview_canvas->size();
            const int toolbar_y = app->accept_button->mapTo(root.get(), QPoint(0, 0)).y();
            app->select_grid_photo(app->current_group->items.back());
            settle();
            ASSERT_EQ(app->preview_canvas->text(), "Preview unavailable") << where;
            EXPECT_EQ(app->preview_canvas->size(), with_image) << where;
            EXPECT_EQ(app->accept_button->mapTo(root.get(), QPoint(0, 0)).y(), toolbar_y) << where;

            // The divider goes far both ways; the cards still fit.
            const int total = body()->sizes()[0] + body()->sizes()[1];
            body()->setSizes({total - 480, 480});
            settle();
            // The panel gives way down to its buttons, counter and three cards.
            EXPECT_LE(body()->sizes()[1], 560) << where;
            expect_cards_fit(where + ", divider right");
            body()->setSizes({160, total - 160});
            settle();
            EXPECT_LE(body()->sizes()[0], 200) << where;
            expect_cards_fit(where + ", divider left");
        }
    }
}

// On a laptop and a desktop screen the opening window gives the photo its
// room: the preview its goal size, one whole row of cards, a histogram that
// reads, and the counter, card captions and scan progress shown whole.
TEST_F(LayoutTest, ThePhotoGetsTheRoomWithNothingCut) {
    struct Screen {
        int width, height;
    };
    for (const Screen screen : {Screen{1366, 768}, Screen{1920, 1080}}) {
        const std::string where = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        TearDown();
        SetUp();
        const app::WindowGeometry g = app::fit_to_screen(screen.width, screen.height);
        root->resize(g.width, g.height);
        root->show();
        settle();
        // A burst of ten with camera names; the first card is the AI pick on show.
        std::vector<app::PhotoRef> shoot;
        for (int m = 0; m < 10; ++m)
            shoot.push_back(photo({"IMG_01" + std::to_string(20 + m) + ".jpg", 90.0 - m, "G001"}));
        install(std::move(shoot));
        app->populate_main_table();
        settle();
        ASSERT_EQ(card_count(), 10) << where;

        const QSize preview = app->preview_canvas->contentsRect().size();
        EXPECT_GE(preview.width(), app::PREVIEW_GOAL.width()) << where;
        EXPECT_GE(preview.height(), app::PREVIEW_GOAL.height()) << where;
        EXPECT_GE(app->histogram_view->width(), 200) << where;
        EXPECT_GE(app->histogram_view->height(), 90) << where;

        // The whole first row shows, and its captions read whole.
        const QWidget* viewport = app->group_canvas->viewport();
        for (int i = 0; i < app::CARD_COLUMNS; ++i) {
            const QRect shown = rect_in(card(i), viewport);
            EXPECT_GE(shown.top(), 0) << where << " card " << i;
            EXPECT_LE(shown.bottom(), viewport->height() - 1) << where << " card " << i;
            EXPECT_LE(shown.right(), viewport->width() - 1) << where << " card " << i;
            EXPECT_FALSE(caption(i)->is_elided()) << where << ": " << caption(i)->shown_text().toStdString();
        }
        EXPECT_TRUE(caption(0)->text().startsWith(QStringLiteral("AI PICK / SELECTED - "))) << where;

        // The widest texts these lines carry in a 421-photo shoot.
        app->group_counter_label->setText(QStringLiteral("Group 72 of 72 | Reviewed 72 | Remaining 0"));
        app->status->setText(QStringLiteral("Scoring 421/421  |  Elapsed 12:34  |  Remaining ~12:34"));
        settle();
        for (QLabel* line : {app->group_counter_label, app->status}) {
            auto* elided = dynamic_cast<app::ElidedLabel*>(line);
            ASSERT_NE(elided, nullptr);
            EXPECT_FALSE(elided->is_elided()) << where << ": " << elided->shown_text().toStdString();
        }
        // The preview kept its room while the texts changed.
        EXPECT_GE(app->preview_canvas->contentsRect().height(), app::PREVIEW_GOAL.height()) << where;
    }
}

// However long the file name, a card's badges read whole; the name is
// shortened in its middle after them.
TEST_F(LayoutTest, CardBadgesStayWholeBesideALongName) {
    const app::WindowGeometry g = app::fit_to_screen(1366, 768);
    root->resize(g.width, g.height);
    root->show();
    settle();
    open_group_of(60);
    app::ClickLabel* label = caption(0);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->text().startsWith(QStringLiteral("AI PICK / SELECTED - ")));
    const QString first_line = label->shown_text().section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(first_line.startsWith(QStringLiteral("AI PICK / SELECTED - "))) << first_line.toStdString();
    EXPECT_TRUE(first_line.contains(QChar(0x2026))) << first_line.toStdString();
    EXPECT_TRUE(first_line.endsWith(QStringLiteral(".jpg"))) << first_line.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(first_line), label->contentsRect().width());
}

// A split between preview and sheet remembered by the older layout, whose
// cards stood twice as tall, leaves the preview its room at the first start.
TEST_F(LayoutTest, AnOlderRememberedSplitDoesNotSqueezeThePreview) {
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevant"),
                           QStringLiteral("Brevant Photo Culling"));
        settings.setValue(QStringLiteral("window/preview_split"), QVariantList{150, 420});
    }
    app.reset();
    root = std::make_unique<QWidget>();
    app = std::make_unique<app::TamselApp>(root.get(), dialogs);
    const app::WindowGeometry g = app::fit_to_screen(1366, 768);
    root->resize(g.width, g.height);
    root->show();
    settle();
    open_group_of(12);
    EXPECT_GE(app->preview_canvas->contentsRect().height(), app::PREVIEW_GOAL.height());
}

TEST_F(LayoutTest, LongStatusLinesNeverWidenTheWindow) {
    const app::WindowGeometry g = app::fit_to_screen(1366, 768);
    root->resize(g.width, g.height);
    root->show();
    settle();
    const QString path = QStringLiteral("/media/card/") + QString(300, QLatin1Char('x')) + QStringLiteral(".jpg");
    app->status->setText(QStringLiteral("Reading 12/400: ") + path);
    app->feedback_status->setText(QStringLiteral("Reviewing ") + path);
    settle();
    EXPECT_LE(root->minimumSizeHint().width(), g.width);
    EXPECT_EQ(root->width(), g.width);
    for (QLabel* line : {app->status, app->feedback_status}) {
        EXPECT_LE(rect_in(line, root.get()).right(), root->width() - 1);
        auto* elided = dynamic_cast<app::ElidedLabel*>(line);
        ASSERT_NE(elided, nullptr);
        EXPECT_TRUE(elided->is_elided());
        EXPECT_TRUE(line->text().endsWith(path)) << "the whole text is kept";
    }
}

TEST_F(LayoutTest, LongCaptionsAreShortenedInTheMiddleWithTheWholeTextKept) {
    root->resize(1306, 760);
    root->show();
    open_group_of(60);
    app::ClickLabel* label = caption(0);
    ASSERT_NE(label, nullptr);
    const QString full = label->text();
    EXPECT_TRUE(full.contains(QString::fromStdString(name_of_length(60, 0))));
    body()->setSizes({900, 400});
    settle();
    const QString shown = label->shown_text();
    EXPECT_NE(shown, full);
    const QString first_line = shown.section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(first_line.contains(QChar(0x2026))) << first_line.toStdString();
    // Both ends of the name stay readable.
    EXPECT_TRUE(first_line.endsWith(QStringLiteral(".jpg"))) << first_line.toStdString();
    EXPECT_EQ(shown.count(QLatin1Char('\n')), full.count(QLatin1Char('\n')));
}

}  // namespace
}  // namespace cull::test
