#pragma once
// One LibRaw instance for the length of one call.
//
// LibRaw is safe across threads only per instance, so every call makes its
// own; the instance is large, so it lives on the heap. `release()` frees
// the instance and all its buffers at once (used as soon as an image has been
// developed); the destructor does the same for any path that leaves early.
// Construction never throws: `get()` is null when memory ran out.
#include <libraw/libraw.h>

#include <memory>

namespace cull::input {

class LibRawHandle {
public:
    LibRawHandle();
    ~LibRawHandle() { release(); }
    LibRawHandle(const LibRawHandle&) = delete;
    LibRawHandle& operator=(const LibRawHandle&) = delete;

    LibRaw* get() const { return raw_.get(); }
    LibRaw* operator->() const { return raw_.get(); }
    void release();

private:
    std::unique_ptr<LibRaw> raw_;
};

// A developed image from `dcraw_make_mem_image`, freed through LibRaw.
struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

}  // namespace cull::input
