#pragma once
// A constructed main window for widget tests, on Qt's offscreen platform.
#include <QApplication>
#include <QSettings>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "workers/display_pool.h"
#include "app/window/tamsel_app.h"
#include "fake_dialogs.h"
#include "support/fixtures.h"

// Readable QString values in test failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace cull::test {

// The one QApplication of a test program, created on first use (not during
// test discovery) and kept until the process ends.
inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        use_settings_folder(settings_home.path());
        root = std::make_unique<QWidget>();
        app = std::make_unique<app::TamselApp>(root.get(), dialogs);
    }
    void TearDown() override {
        app.reset();
        root.reset();
        // Renders left running would still be inside libvips when the process ends.
        workers::DisplayPool::shared().wait_idle();
    }

    // The window's remembered preferences live here, never in the user's folder.
    static void use_settings_folder(const std::filesystem::path& dir) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.string()));
    }

    TempDir settings_home;
    FakeDialogs dialogs;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<app::TamselApp> app;
};

}  // namespace cull::test
