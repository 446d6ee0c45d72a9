#include "app/window/window_geometry.h"

#include <algorithm>

namespace cull::app {

namespace {
// Rounds towards minus infinity, as the centring needs for wider-than-screen windows.
int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }
}  // namespace

WindowGeometry fit_to_screen(int screen_width, int screen_height) {
    WindowGeometry g{};
    g.width = std::min(1600, std::max(1250, screen_width - 60));
    g.height = std::min(960, std::max(760, screen_height - 70));
    g.x = std::max(0, floor_half(screen_width - g.width));
    g.y = std::max(0, floor_half(screen_height - g.height));
    return g;
}

}  // namespace cull::app
