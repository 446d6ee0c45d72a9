#pragma once
// What a caller may bound or stop in one decode.
//
// `max_pixels` is a plain value so that anything keyed on a decode's outcome
// (a measurement cache) can include it: a photo above the limit is
// undecodable because of this setting, not because of its bytes. The limit is
// checked from the header before any pixel is decoded; the recorded size of
// such a photo is still read. `cancel`, when given, is watched while pixels
// are computed: once it is set the decode ends early with no frame.
#include <atomic>

namespace cull::input {

// Far above any camera sold today (150 MP medium format decodes), far below
// what a crafted header can claim.
inline constexpr long long DEFAULT_MAX_PIXELS = 250'000'000;

struct DecodeOptions {
    long long max_pixels = DEFAULT_MAX_PIXELS;
    const std::atomic<bool>* cancel = nullptr;  // not owned; outlives the call

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    bool within_limit(long long width, long long height) const {
        return width > 0 && height > 0 && width <= max_pixels / height;
    }
};

}  // namespace cull::input
