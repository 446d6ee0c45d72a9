#include "input/libraw_handle.h"

#include <new>

namespace cull::input {

LibRawHandle::LibRawHandle() : raw_(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE)) {}

void LibRawHandle::release() {
    if (!raw_) return;
    raw_->recycle();
    raw_.reset();
}

}  // namespace cull::input
