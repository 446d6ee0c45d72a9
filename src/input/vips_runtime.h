#pragma once
// Start-up of the libvips runtime shared by every decoding call.
//
// libvips must be initialised once per process before any image is opened.
// `start_vips` does that exactly once however many threads call it at the
// same time, switches off the library's operation cache (so no file or
// decoded image outlives the call that opened it), computes every image on
// one thread unless the image asks for more (so that no loader error is
// lost: vips_runtime.cpp) and silences its warnings (decoding reports
// nothing; failures are empty results). Every decoder in this library calls
// it itself; test helpers and tools that use libvips directly call it too,
// so that the whole process shares one set-up. Returns false when libvips
// could not be started; decoding then yields no frame.

#include <vips/vips8>

#include <mutex>

namespace cull::input {

bool start_vips();

// libvips compiles the vector code of its Lanczos reduction with liborc when
// it builds the operation, and frees it when the operation goes; liborc
// frees that code memory without a lock, so two threads dropping such an
// operation at once (or one dropping while another builds) can corrupt it
// and crash. Building a reduction and dropping its image hold this lock;
// computing the pixels in between does not.
std::mutex& vector_code_lock();

// The Lanczos-3 reduction of `image` by these factors (no gap), built under
// that lock. The caller drops its result with DropUnderVectorLock.
vips::VImage lanczos_resize(const vips::VImage& image, double hscale, double vscale);

// Drops `image` (and so the operations only it holds) under that lock when
// it leaves scope.
class DropUnderVectorLock {
public:
    explicit DropUnderVectorLock(vips::VImage& image) : image_(image) {}
    ~DropUnderVectorLock() {
        const std::lock_guard lock(vector_code_lock());
        image_ = vips::VImage();
    }
    DropUnderVectorLock(const DropUnderVectorLock&) = delete;
    DropUnderVectorLock& operator=(const DropUnderVectorLock&) = delete;

private:
    vips::VImage& image_;
};

// The threads libvips would have used for one computation (its own default,
// or VIPS_CONCURRENCY). A computation on pixels already in memory, with no
// loader error to lose, may ask for them on its own image
// (VIPS_META_CONCURRENCY). Starts libvips if need be.
int vips_default_threads();

}  // namespace cull::input
