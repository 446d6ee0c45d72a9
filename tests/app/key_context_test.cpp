// Keys in context, as a table of (starting state x key): after a scan started
// from the folder field, after the 100 % view closed, after a message box,
// on a drop-down (closed and open), in the photo view, with the group hidden
// by the filter, inside the 100 % and full-window views. Each key does its
// job on the group and frame on show or nothing; the folder text never
// changes; the history gains only decisions on the group on show.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/views/full_view.h"
#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

// Real message boxes, each closed as soon as it shows: the focus then has
// to find its way back as it does for the user.
class ClosingDialogs final : public app::Dialogs {
public:
    explicit ClosingDialogs(QWidget* parent) : real_(parent) {}
    void error(const QString& title, const QString& text) override { close_soon(); real_.error(title, text); }
    void info(const QString& title, const QString& text) override { close_soon(); real_.info(title, text); }
    bool info_with_opt_out(const QString& title, const QString& text, const QString& opt_out) override {
        close_soon();
        return real_.info_with_opt_out(title, text, opt_out);
    }
    bool ask_yes_no(const QString&, const QString&) override { return false; }
    std::optional<QString> choose_folder(const QString&) override { return std::nullopt; }

private:
    static void close_soon() {
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
    }
    app::QtDialogs real_;
};

enum class Start {
    ScanFromField,   // F5 pressed in the folder field, the scan completed
    LoupeClosed,     // Z then Esc
    MessageBox,      // a real message box shown and closed
    DropDown,        // the filter drop-down has the focus
    DropDownOpen,    // the filter drop-down's list is open
    PhotoOfGroup,    // photo view, a photo row of G002 selected
    PhotoOfNoGroup,  // photo view, the lone photo's row selected after G001
    GroupFiltered,   // group view, the filter hides every group
    Loupe,           // the 100 % view open on G001_0
    FullWindow,      // the full-window view open on G001_0
};

class KeyContextTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        boxes = std::make_unique<ClosingDialogs>(root.get());
    }

    // Builds the window again on real, self-closing message boxes.
    void use_real_boxes() {
        app.reset();
        root = std::make_unique<QWidget>();
        boxes = std::make_unique<ClosingDialogs>(root.get());
        app = std::make_unique<app::TamselApp>(root.get(), *boxes);
        app->display_images->set_executor(app::DisplayImages::inline_executor());
    }

    void show_window() {
        root->resize(1306, 760);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }

    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(data_home / "Brevant Photo Culling" / "learning_history.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // Three groups of three (G00n_0 is each AI pick) and a photo of no group.
    std::vector<app::PhotoRef> shoot() {
        std::vector<app::PhotoRef> all;
        for (int g = 1; g <= 3; ++g)
            for (int m = 0; m < 3; ++m) {
                const std::string id = "G00" + std::to_string(g);
                all.push_back(photo({id + "_" + std::to_string(m) + ".jpg", 90.0 - m, id}));
            }
        all.push_back(photo({"lone.jpg", 40.0, "", true, "Review", "Review manually"}));
        return all;
    }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    void start(Start state) {
        app->loupe_loader = [](const std::string&, std::function<void(QImage)> done) {
            QImage image(400, 300, QImage::Format_RGB888);
            image.fill(Qt::gray);
            done(image);
        };
        const QString folder_text = QString::fromStdString(photos.path().string());
        app->folder->setText(folder_text);
        if (state == Start::ScanFromField) {
            auto records_of_shoot = shoot();
            app->analyzer = [records_of_shoot](auto&&...) {
                std::vector<analysis::PhotoResult> out;
                for (const auto& r : records_of_shoot) out.push_back(*r);
                return out;
            };
            app->folder->setFocus();
            QTest::keyClick(app->folder, Qt::Key_F5);
            ASSERT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
            settle();
            return;
        }
        install(shoot());
        app->populate_main_table();  // opens G001
        app->tree->setFocus();
        settle();
        switch (state) {
            case Start::LoupeClosed:
                QTest::keyClick(app->tree, Qt::Key_Z);
                ASSERT_TRUE(app->loupe);
                QTest::keyClick(app->loupe, Qt::Key_Escape);
                settle();
                ASSERT_FALSE(app->loupe);
                break;
            case Start::MessageBox:
                QTest::keyClick(app->tree, Qt::Key_F1);  // the key list, closed at once
                settle();
                root->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
                EXPECT_EQ(root->focusWidget(), app->tree) << "the box gave the focus back";
                break;
            case Start::DropDown:
                app->filter_var->setFocus();
                break;
            case Start::DropDownOpen:
                app->filter_var->setFocus();
                app->filter_var->showPopup();
                settle();
                break;
            case Start::PhotoOfGroup:
            case Start::PhotoOfNoGroup:
                app->view_mode->setCurrentText("All Photos");
                app->populate_main_table();
                click_row(*app, row("photo::" + (photos / (state == Start::PhotoOfGroup ? "G002_1.jpg" : "lone.jpg")).string()));
                app->tree->setFocus();
                break;
            case Start::GroupFiltered:
                app->filter_var->setCurrentText("Review");
                app->populate_main_table();
                app->tree->setFocus();
                break;
            case Start::Loupe:
                QTest::keyClick(app->tree, Qt::Key_Z);
                ASSERT_TRUE(app->loupe);
                break;
            case Start::FullWindow:
                QTest::keyClick(app->tree, Qt::Key_F);
                ASSERT_TRUE(app->full_view);
                break;
            default:
                break;
        }
        settle();
    }

    std::string shown() const { return app->current_photo ? app->current_photo->file_name : ""; }
    std::string group() const { return app->current_group ? app->current_group->group : ""; }

    std::unique_ptr<ClosingDialogs> boxes;
};

// The card keys: Alt with the card's number.
constexpr int CARD_2 = (Qt::ALT | Qt::Key_2).toCombined();
constexpr int CARD_3 = (Qt::ALT | Qt::Key_3).toCombined();

TEST_F(KeyContextTest, EachKeyDoesItsJobOnWhatIsOnShowOrNothing) {
    struct Case {
        Start start;
        int key;
        const char* photo;      // on show afterwards
        const char* action;     // recorded, "" for nothing
        const char* user_pick;  // of that record
    };
    const Case cases[] = {
        // The focus lands on the table: the keys review, nothing is typed.
        {Start::ScanFromField, Qt::Key_N, "G002_0.jpg", "", ""},
        {Start::ScanFromField, CARD_3, "G001_2.jpg", "", ""},
        {Start::ScanFromField, Qt::Key_P, "G001_0.jpg", "choose_this_instead", "G001_0.jpg"},
        {Start::ScanFromField, Qt::Key_Return, "G001_0.jpg", "accept_ai_pick", "G001_0.jpg"},
        {Start::LoupeClosed, Qt::Key_N, "G002_0.jpg", "", ""},
        {Start::LoupeClosed, CARD_2, "G001_1.jpg", "", ""},
        {Start::LoupeClosed, Qt::Key_Return, "G001_0.jpg", "accept_ai_pick", "G001_0.jpg"},
        {Start::MessageBox, Qt::Key_N, "G002_0.jpg", "", ""},
        {Start::MessageBox, Qt::Key_Right, "G001_1.jpg", "", ""},
        {Start::MessageBox, Qt::Key_P, "G001_0.jpg", "choose_this_instead", "G001_0.jpg"},
        // A drop-down keeps the typing keys; the decision keys record nothing.
        {Start::DropDown, Qt::Key_N, "G001_0.jpg", "", ""},
        {Start::DropDown, CARD_3, "G001_0.jpg", "", ""},
        {Start::DropDown, Qt::Key_P, "G001_0.jpg", "", ""},
        {Start::DropDown, Qt::Key_Return, "G001_0.jpg", "", ""},
        {Start::DropDownOpen, Qt::Key_Return, "G001_0.jpg", "", ""},
        {Start::DropDownOpen, Qt::Key_P, "G001_0.jpg", "", ""},
        // The photo view: a photo of a group acts on its group...
        {Start::PhotoOfGroup, Qt::Key_Return, "G002_0.jpg", "accept_ai_pick", "G002_0.jpg"},
        {Start::PhotoOfGroup, CARD_3, "G002_2.jpg", "", ""},
        {Start::PhotoOfGroup, Qt::Key_Right, "G002_1.jpg", "", ""},
        // ...a photo of no group never on the group left from before.
        {Start::PhotoOfNoGroup, Qt::Key_Return, "lone.jpg", "", ""},
        {Start::PhotoOfNoGroup, Qt::Key_P, "lone.jpg", "", ""},
        {Start::PhotoOfNoGroup, CARD_2, "lone.jpg", "", ""},
        {Start::PhotoOfNoGroup, Qt::Key_Right, "lone.jpg", "", ""},
        // A group the filter hides is not on show, even if the panel has it.
        {Start::GroupFiltered, Qt::Key_Return, "G001_0.jpg", "", ""},
        {Start::GroupFiltered, Qt::Key_P, "G001_0.jpg", "", ""},
        {Start::GroupFiltered, CARD_3, "G001_0.jpg", "", ""},
        // The 100 % view shows one frame: the frame keys leave it, the
        // decisions record it.
        {Start::Loupe, CARD_3, "G001_0.jpg", "", ""},
        {Start::Loupe, Qt::Key_Right, "G001_0.jpg", "", ""},
        {Start::Loupe, Qt::Key_N, "G001_0.jpg", "", ""},
        {Start::Loupe, Qt::Key_P, "G001_0.jpg", "choose_this_instead", "G001_0.jpg"},
        {Start::Loupe, Qt::Key_Return, "G001_0.jpg", "accept_ai_pick", "G001_0.jpg"},
        // The full-window view works as the panel does, and follows it.
        {Start::FullWindow, Qt::Key_Right, "G001_1.jpg", "", ""},
        {Start::FullWindow, CARD_3, "G001_2.jpg", "", ""},
        {Start::FullWindow, Qt::Key_N, "G002_0.jpg", "", ""},
        {Start::FullWindow, Qt::Key_P, "G001_0.jpg", "choose_this_instead", "G001_0.jpg"},
        {Start::FullWindow, Qt::Key_Return, "G001_0.jpg", "accept_ai_pick", "G001_0.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << static_cast<int>(c.start) << ", key "
                                          << QKeySequence(c.key).toString().toStdString());
        TearDown();
        SetUp();
        if (c.start == Start::MessageBox) use_real_boxes();
        show_window();
        start(c.start);
        std::filesystem::remove_all(data_home / "Brevant Photo Culling");
        const QString folder_before = app->folder->text();
        const bool loupe_before = !app->loupe.isNull();
        const bool full_before = !app->full_view.isNull();

        QWidget* target = root->focusWidget();
        if (c.start == Start::DropDownOpen && QApplication::activePopupWidget())
            target = QApplication::activePopupWidget()->focusWidget() ? QApplication::activePopupWidget()->focusWidget()
                                                                      : QApplication::activePopupWidget();
        ASSERT_NE(target, nullptr);
        const QKeyCombination pressed = QKeyCombination::fromCombined(c.key);
        QTest::keyClick(target, pressed.key(), pressed.keyboardModifiers());
        settle();

        EXPECT_EQ(shown(), c.photo);
        EXPECT_EQ(app->folder->text(), folder_before) << "the folder field is never typed into";
        const auto recorded = records();
        if (*c.action) {
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded[0]["action"], c.action);
            EXPECT_EQ(recorded[0]["user_pick"], c.user_pick);
        } else {
            EXPECT_TRUE(recorded.empty());
        }
        // A view laid over the panel stays open, and shows the frame on show.
        EXPECT_EQ(!app->loupe.isNull(), loupe_before);
        EXPECT_EQ(!app->full_view.isNull(), full_before);
        if (app->full_view) {
            EXPECT_TRUE(app->full_view->caption().contains(QString::fromUtf8(c.photo)));
        }
        if (app->loupe) {
            EXPECT_EQ(app->current_photo->file_name, "G001_0.jpg");
        }
    }
}

TEST_F(KeyContextTest, ViewsGiveTheFocusBackAndEscClosesThemWithoutCancellingAScan) {
    struct Case {
        Start start;
        int open_key;
    };
    for (const Case c : {Case{Start::Loupe, Qt::Key_Z}, Case{Start::FullWindow, Qt::Key_F}}) {
        for (const int close_key : {static_cast<int>(Qt::Key_Escape), c.open_key}) {
            TearDown();
            SetUp();
            show_window();
            install(shoot());
            app->populate_main_table();
            app->tree->setFocus();
            app->cancel_button->setEnabled(true);  // as while a scan runs
            QTest::keyClick(app->tree, static_cast<Qt::Key>(c.open_key));
            EXPECT_EQ(app->current_view(), c.start == Start::Loupe ? app::View::Loupe : app::View::FullWindow);
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(close_key));
            settle();
            EXPECT_FALSE(app->loupe);
            EXPECT_FALSE(app->full_view);
            EXPECT_EQ(app->current_view(), app::View::Groups);
            EXPECT_EQ(QApplication::focusWidget(), app->tree) << "back where it was, not in the folder field";
            EXPECT_FALSE(app->scan_cancelled());
            EXPECT_FALSE(app->folder->hasSelectedText());
        }
    }
}

TEST_F(KeyContextTest, AFocusMovedDuringTheScanStaysWhereTheUserPutIt) {
    show_window();
    auto records_of_shoot = shoot();
    std::atomic<bool> release{false};
    app->analyzer = [records_of_shoot, &release](auto&&...) {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::vector<analysis::PhotoResult> out;
        for (const auto& r : records_of_shoot) out.push_back(*r);
        return out;
    };
    app->folder->setText(QString::fromStdString(photos.path().string()));
    app->folder->setFocus();
    QTest::keyClick(app->folder, Qt::Key_Return);  // Return in the field scans
    EXPECT_TRUE(app->cancel_button->isEnabled());
    app->profile->setFocus();  // the user moves on while it runs
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
    settle();
    EXPECT_EQ(app->group_summaries.size(), 3u);
    EXPECT_EQ(QApplication::focusWidget(), app->profile);
}

TEST_F(KeyContextTest, DownAndReturnOnTheFilterChooseAnEntryAndRecordNothing) {
    show_window();
    install(shoot());
    app->populate_main_table();
    app->filter_var->setFocus();
    QTest::keyClick(app->filter_var, Qt::Key_Down);  // "Top Picks": no group has one
    QTest::keyClick(app->filter_var, Qt::Key_Return);
    settle();
    EXPECT_EQ(app->filter_var->currentText(), "\u2605\u2605\u2605\u2605\u2605 Top Picks");
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(app->folder->text(), QString());
}

}  // namespace
}  // namespace cull::test
