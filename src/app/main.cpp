// Start-up: the command line (--help and --version answered before any
// display is needed), one line to standard output, the main window, the
// event loop.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "workers/display_pool.h"
#include "app/display/post_box.h"
#include "app/window/command_line.h"
#include "app/window/start_up.h"
#include "app/window/tamsel_app.h"

int main(int argc, char** argv) {
    using cull::app::CommandLine;
    const CommandLine line =
        cull::app::parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (line.action) {
        case CommandLine::Action::help: std::cout << cull::app::usage_text(); return 0;
        case CommandLine::Action::version: std::cout << cull::app::window_version_text(); return 0;
        case CommandLine::Action::usage_error:
            std::cerr << "brevant-photo-culling: " << line.error << "\n\n" << cull::app::usage_text();
            return 2;
        case CommandLine::Action::open_window: break;
    }
    std::cout << "Starting Brevant Photo Culling..." << std::endl;
    QApplication qt_app(argc, argv);
    std::function<void(cull::app::TamselApp&)> on_ready;
    if (line.folder) {
        // Path bytes as the system gave them, whatever their encoding.
        const QString folder = QFile::decodeName(QByteArray::fromStdString(cull::app::start_folder(*line.folder)));
        on_ready = [folder](cull::app::TamselApp& app) { cull::app::open_folder_at_start(app, folder); };
    }
    const int rc = cull::app::run_main_window(on_ready);
    // A scan or copy worker, or a display render, may still be inside a long
    // decode; the process ends now instead of waiting for it or tearing
    // globals down under it.
    if (cull::app::running_workers() > 0 || cull::workers::running_display_tasks() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
