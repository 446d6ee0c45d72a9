#include "cli/checked_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cull::cli {

CheckedFdBuffer::CheckedFdBuffer(int fd, std::size_t size) : fd_(fd), buffer_(size) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

CheckedFdBuffer::~CheckedFdBuffer() { drain(); }

std::string CheckedFdBuffer::error_text() const {
    return error_ == 0 ? std::string() : std::string(std::strerror(error_));
}

bool CheckedFdBuffer::write_all(const char* data, std::size_t size) {
    // Once a write has failed, later output is dropped: the stream reports
    // the failure and the first cause is the one worth telling.
    if (error_ != 0) return false;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CheckedFdBuffer::drain() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return pending == 0 || write_all(buffer_.data(), pending);
}

CheckedFdBuffer::int_type CheckedFdBuffer::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int CheckedFdBuffer::sync() { return drain() ? 0 : -1; }

std::streamsize CheckedFdBuffer::xsputn(const char* s, std::streamsize n) {
    const auto size = static_cast<std::size_t>(n);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), s, size);
        pbump(static_cast<int>(n));
        return n;
    }
    // Larger than what is left: write what is buffered, then the block itself.
    if (!drain() || !write_all(s, size)) return 0;
    return n;
}

}  // namespace cull::cli
