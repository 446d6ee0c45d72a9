// Group review panel: the group or photo on show, the contact-sheet cards,
// the group counter.
#include "app/tamsel_app.h"

namespace cull::app {

void TamselApp::select_group_by_index(int) {}
void TamselApp::show_group(const GroupRef&, bool) {}
void TamselApp::show_photo(const PhotoRef&, bool) {}
void TamselApp::select_grid_photo(const PhotoRef&) {}
void TamselApp::rebuild_grid_highlight() {}
void TamselApp::add_group_item(const PhotoRef&, int, int) {}
std::pair<int, int> TamselApp::rank_in_current_group(const analysis::PhotoResult&) const { return {1, 1}; }
QString TamselApp::human_why(const analysis::PhotoResult&) const { return {}; }
QString TamselApp::card_summary(const analysis::PhotoResult&) const { return {}; }
void TamselApp::update_group_counter() {}
void TamselApp::mark_current_group_reviewed() {}

}  // namespace cull::app
