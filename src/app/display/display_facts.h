#pragma once
// What the display threads learn about a photo besides its pixels, cached
// with its display image: the shooting data its file records and the
// histogram of the frame shown. Immutable once made; shared between the
// cache and the widgets that show it. Made on any thread, read on the GUI
// thread.
#include <optional>
#include <string>

#include "input/frame_histogram.h"
#include "metadata/shooting_data.h"

namespace cull::app {

struct DisplayFacts {
    metadata::ShootingData shooting;
    std::string shooting_line;  // as the window shows it; empty when the file records nothing
    // Of the frame as decoded for display (not of its white margins); none
    // when the photo did not decode.
    std::optional<input::FrameHistogram> histogram;
};

}  // namespace cull::app
