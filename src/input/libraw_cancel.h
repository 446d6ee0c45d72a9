#pragma once
// Carries a decode's cancel flag into LibRaw while it unpacks or develops.
//
// LibRaw only asks its progress callback between stages; inside a stage (a
// 100 MP unpack, an interpolation) it only checks a flag of its own that
// `LibRaw::setCancelFlag` sets from another thread. While a watch lives, one
// shared watcher thread looks at the decode's flag every few milliseconds
// and, once it is set, raises LibRaw's: the stage in hand then ends with
// LIBRAW_CANCELLED_BY_CALLBACK. The watcher thread starts with the first
// watch and sleeps while there is none; it is never joined.
//
// Construct and destroy on the decoding thread; the LibRaw instance and the
// flag must outlive the watch. A null flag watches nothing.
#include <libraw/libraw.h>

#include <atomic>

namespace cull::input {

class LibRawCancelWatch {
public:
    LibRawCancelWatch(LibRaw& raw, const std::atomic<bool>* cancel);
    ~LibRawCancelWatch();
    LibRawCancelWatch(const LibRawCancelWatch&) = delete;
    LibRawCancelWatch& operator=(const LibRawCancelWatch&) = delete;

private:
    LibRaw* raw_;
    const std::atomic<bool>* cancel_;
};

}  // namespace cull::input
