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

inline constexpr int MIN_WINDOW_WIDTH = 1200;
inline constexpr int MIN_WINDOW_HEIGHT = 740;

// Width 1250..1600 and height 760..960, centred, never at a negative
// position: on a small screen the window is larger than the screen and sits
// at 0 on that axis.
WindowGeometry fit_to_screen(int screen_width, int screen_height);

}  // namespace cull::app
