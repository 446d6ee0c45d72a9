#include "input/libraw_handle.h"

#include <new>

namespace cull::input {

namespace {

// LibRaw's default handlers print to standard error; decoding reports nothing
// (a damaged file simply yields no frame).
void ignore_data_error(void*, const char*, const int) {}
void ignore_memory_error(void*, const char*, const char*) {}

}  // namespace

LibRawHandle::LibRawHandle() : raw_(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE)) {
    if (!raw_) return;
    raw_->set_dataerror_handler(ignore_data_error, nullptr);
    raw_->set_memerror_handler(ignore_memory_error, nullptr);
}

void LibRawHandle::release() {
    if (!raw_) return;
    raw_->recycle();
    raw_.reset();
}

}  // namespace cull::input
