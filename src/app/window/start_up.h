#pragma once
// The window's life: builds the main window with its TamselApp and runs the
// event loop until the window is closed.
//
// GUI thread, with a QApplication in existence. Closing the window ends the
// loop at once, whatever workers still run: from then on their posts are
// dropped, and the caller decides how the process ends (running_workers()).
#include <QString>
#include <functional>

namespace cull::app {

class TamselApp;

// `on_ready` (optional) runs once the window is shown, before the loop starts.
int run_main_window(const std::function<void(TamselApp&)>& on_ready = {});

// The window opened on a folder from the command line: the folder field
// holds `folder`, whatever the window restored from an earlier run, and its
// scan starts at once. Call from `on_ready`.
void open_folder_at_start(TamselApp& app, const QString& folder);

}  // namespace cull::app
