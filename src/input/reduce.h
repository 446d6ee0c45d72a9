#pragma once
// The size a frame is reduced to under a cap on its longest side.
//
// factor = min(1, cap / max(w, h)) in 64-bit floating point; each side is
// multiplied by it and truncated toward zero. Frames are never enlarged.
// Returns nothing when either side would come out as 0 pixels (a 20000 x 10
// strip at cap 1600), or when a side exceeds what a frame can index.
// Pure function; any thread.
#include <optional>

namespace cull::input {

struct FrameSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

std::optional<FrameSize> reduced_size(long long width, long long height, int max_side);

// The size a frame takes when fitted into `box` with its aspect ratio kept.
// A frame that fits in both directions keeps its size; otherwise one side
// equals the box's side and the other is rounded to the nearest pixel, at
// least 1 and at most the box's side. {0, 0} for an empty frame or box.
FrameSize fitted_size(FrameSize frame, FrameSize box);

}  // namespace cull::input
