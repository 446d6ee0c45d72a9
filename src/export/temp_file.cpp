#include "export/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned long> next_number{0};

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw std::runtime_error(what + " '" + path.string() + "': " + std::strerror(err));
}

}  // namespace

TempFile::TempFile(const fs::path& final_path, unsigned mode) : final_path_(final_path) {
    const fs::path folder = final_path.parent_path();
    // The process id keeps two running instances apart, the counter two
    // threads; a name left by a dead process is simply skipped.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate = folder / (".brevant-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(next_number++) + TEMP_SUFFIX);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        if (fd >= 0) {
            fd_ = fd;
            path_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) fail("Cannot write", final_path_, errno);
    }
    fail("Cannot write", final_path_, EEXIST);
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!released_) ::unlink(path_.c_str());
}

void TempFile::start_flush() {
#ifdef __linux__
    // Only a hint: an error here shows again, and is reported, in finish().
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void TempFile::finish() {
    // Flushed before it gets its final name, so a crash cannot leave an
    // empty or cut-off file under that name.
    if (::fsync(fd_) != 0) {
        int err = errno;
        fail("Cannot write", final_path_, err);
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot write", final_path_, errno);
}

}  // namespace cull::exporting
