#pragma once
// One place that prepares Exiv2 for use from several threads.
//
// Exiv2's XMP toolkit keeps global state and is not thread-safe: it must be
// initialised once, with a lock function, before any thread touches XMP, and
// encoding or parsing a packet must happen behind one mutex. Call
// ensure_exiv2_ready() before any Exiv2 call (any thread; cheap after the first
// call) and hold the lock from xmp_lock() around every XMP encode or decode.
#include <mutex>

namespace cull::metadata {

// Initialises the XMP toolkit (with a lock function) and enables reading of
// ISO base-media files (CR3, HEIF) exactly once per process. Thread-safe.
void ensure_exiv2_ready();

// The mutex that serialises XMP encodes and decodes in this process.
std::mutex& xmp_mutex();

}  // namespace cull::metadata
