// Thumbnail and preview caches of the review panel.
#include "app/tamsel_app.h"

namespace cull::app {

QPixmap TamselApp::get_thumb(const std::string&) { return {}; }
QPixmap TamselApp::get_preview(const std::string&) { return {}; }
void TamselApp::prewarm_group_cache(const GroupRef&) {}

}  // namespace cull::app
