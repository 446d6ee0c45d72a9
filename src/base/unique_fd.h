#pragma once
// A file descriptor closed when its holder goes: for the rooms that read and
// write files through POSIX calls. Not copyable; -1 holds nothing. Any
// thread, one owner.
#include <unistd.h>

namespace cull::base {

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace cull::base
