#pragma once
// What measuring one photo file yields, before any profile is applied: its
// recorded size, whether it decoded, and for a decoded photo its hash and
// the measurements its scores come from. A record made from these facts is
// the same under every profile as one made from the decoded frame, so they
// are what the measurement cache keeps. Plain value type.
#include <string>

#include "analysis/hashing.h"
#include "analysis/measurements.h"
#include "input/decode.h"

namespace cull::analysis {

// Raised whenever what PhotoFacts holds, or how it is measured, changes:
// facts stored under another number are never used.
inline constexpr int FACTS_FORMAT = 1;

struct PhotoFacts {
    input::ImageSize size;      // as image_dimensions reads it; {0, 0} when unreadable
    bool decoded = false;       // false: no frame, the "cannot be decoded" record
    FrameHash hash = 0;         // only meaningful when decoded
    Measurements measurements;  // only meaningful when decoded
    friend bool operator==(const PhotoFacts&, const PhotoFacts&) = default;
};

// The engine that measured: the facts format and the versions of the
// libraries whose output the facts depend on (libvips, LibRaw, OpenCV), as
// loaded at run time. Facts measured by another engine are measured again.
std::string engine_stamp();

}  // namespace cull::analysis
