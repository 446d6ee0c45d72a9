// Review decisions and the learning line.
#include "app/tamsel_app.h"

namespace cull::app {

void TamselApp::refresh_learning_status() {}
void TamselApp::accept_ai_pick() {}
void TamselApp::use_this_instead(const PhotoRef&) {}
void TamselApp::open_learning_location() {}

}  // namespace cull::app
