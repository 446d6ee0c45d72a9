#pragma once
// Standard output that remembers why a write failed.
//
// A full disk or a closed pipe must not end the tool silently with a short
// listing or report. `std::cout`'s own buffer only sets a failure bit, and
// by the time the tool checks it errno has long been overwritten; this
// buffer writes to a file descriptor itself and keeps the first error.
// main() installs one under `std::cout`, and after the verb has run flushes
// it and reports a failure (exit status 1, one line saying why).
//
// One thread at a time, like the stream it serves.
#include <streambuf>
#include <string>
#include <vector>

namespace cull::cli {

class CheckedFdBuffer : public std::streambuf {
public:
    explicit CheckedFdBuffer(int fd, std::size_t size = 1 << 16);
    ~CheckedFdBuffer() override;
    CheckedFdBuffer(const CheckedFdBuffer&) = delete;
    CheckedFdBuffer& operator=(const CheckedFdBuffer&) = delete;

    // errno of the first failed write, 0 while every write has succeeded.
    int error() const { return error_; }
    // The first failure in words ("No space left on device"); empty if none.
    std::string error_text() const;

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    bool write_all(const char* data, std::size_t size);
    bool drain();

    int fd_;
    std::vector<char> buffer_;
    int error_ = 0;
};

}  // namespace cull::cli
