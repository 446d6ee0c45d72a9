// Start-up: one line to standard output, the main window, the event loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "workers/display_pool.h"
#include "app/post_box.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
    std::cout << "Starting Brevant Photo Culling..." << std::endl;
    QApplication qt_app(argc, argv);
    const int rc = cull::app::run_main_window();
    // A scan or copy worker, or a display render, may still be inside a long
    // decode; the process ends now instead of waiting for it or tearing
    // globals down under it.
    if (cull::app::running_workers() > 0 || cull::workers::running_display_tasks() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
