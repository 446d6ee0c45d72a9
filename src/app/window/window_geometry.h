#pragma once
// Opening size and position of the main window for a given screen size.
// Pure; any thread.
namespace cull::app {

struct WindowGeometry {
    int width;
    int height;
    int x;  // from the screen's left edge
    int y;  // from the screen's top edge
};

// Low enough for a 768-pixel laptop screen less its panel: the window
// manager can fit the window into what the screen has room for.
inline constexpr int MIN_WINDOW_WIDTH = 1200;
inline constexpr int MIN_WINDOW_HEIGHT = 600;

// Width 1250..1600 and height 760..960, centred, never at a negative
// position: on a small screen the window is larger than the screen and sits
// at 0 on that axis.
WindowGeometry fit_to_screen(int screen_width, int screen_height);

}  // namespace cull::app
