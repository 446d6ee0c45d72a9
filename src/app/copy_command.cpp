// Copy command: exports the last scan's photos on a worker thread.
#include "app/tamsel_app.h"

namespace cull::app {

void TamselApp::copy_files() {}

}  // namespace cull::app
