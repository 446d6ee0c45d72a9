/*
 * Builds window, dialogs and TamselApp on the stack in that order, so the app is destroyed first,
 * while the window and dialogs it refers to still exist.
 */
#include "app/window/start_up.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "app/window/dialogs.h"
#include "app/window/tamsel_app.h"

namespace cull::app {

int run_main_window(const std::function<void(TamselApp&)>& on_ready) {
    QWidget window;
    QtDialogs dialogs(&window);
    TamselApp app(&window, dialogs);
    window.show();
    if (on_ready) on_ready(app);
    return QApplication::exec();
}

void open_folder_at_start(TamselApp& app, const QString& folder) {
    app.folder->setText(folder);
    app.scan_folder();
}

}  // namespace cull::app
