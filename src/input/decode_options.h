#pragma once
// What a caller may bound or stop in one decode.
//
// `max_pixels` is a plain value so that anything keyed on a decode's outcome
// (a measurement cache) can include it: a photo above the limit is
// undecodable because of this setting, not because of its bytes. The limit is
// checked from the header before any pixel is decoded; the recorded size of
// such a photo is still read. `cancel`, when given, is watched in every
// phase of a decode (reading the file, computing and reducing the pixels,
// LibRaw's unpacking and development): once it is set the decode ends at its
// next step with no frame.
#include <atomic>
#include <functional>

namespace cull::input {

// Far above any camera sold today (150 MP medium format decodes), far below
// what a crafted header can claim.
inline constexpr long long DEFAULT_MAX_PIXELS = 250'000'000;

// The steps at which a decode looks at its cancel flag.
enum class DecodeStep {
    read,     // a block of the file handed to the format's decoder
    compute,  // a piece of the pixels computed (decoded, converted, reduced)
    raw,      // a stage of LibRaw's unpacking or development begins
};

struct DecodeOptions {
    long long max_pixels = DEFAULT_MAX_PIXELS;
    const std::atomic<bool>* cancel = nullptr;  // not owned; outlives the call
    // Told of each step on the decoding thread, just before the cancel flag
    // is looked at; for tests and measurements. Not owned; outlives the call.
    const std::function<void(DecodeStep)>* on_step = nullptr;

    void step(DecodeStep s) const {
        if (on_step) (*on_step)(s);
    }
    // Whether the decode is watched at all (a plain file source otherwise).
    bool watched() const { return cancel || on_step; }

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    bool within_limit(long long width, long long height) const {
        return width > 0 && height > 0 && width <= max_pixels / height;
    }
};

}  // namespace cull::input
