#include "export/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "export/temp_file.h"

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

[[noreturn]] void fail(const std::string& what, int err) {
    throw std::runtime_error(what + ": " + std::strerror(err));
}

// Errors by which a file system says it does not offer an operation at all.
bool unsupported(int err) {
    return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP ||
           err == EINVAL || err == EMLINK;
}

void remove_temp(const fs::path& temp) {
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        fail("Cannot remove the temporary file " + quoted(temp), errno);
}

// Content from the current offsets to the end of `in`. The kernel copies
// directly where it can (no trip through our memory, a clone on file systems
// that share extents); otherwise fixed-size chunks, never the whole file.
void copy_content(int in, int out, const fs::path& source, const fs::path& destination) {
#ifdef __linux__
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0) break;  // end of file; the loop below confirms it
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF)
            break;  // not offered between these two files: copy by hand
        fail("Cannot copy " + quoted(source) + " to " + quoted(destination), errno);
    }
#endif
    std::vector<char> buffer;
    for (;;) {
        if (buffer.empty()) buffer.resize(std::size_t{1} << 20);
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("Cannot read " + quoted(source), errno);
        }
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got) - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("Cannot write " + quoted(destination), errno);
            }
            done += static_cast<std::size_t>(put);
        }
    }
}

}  // namespace

void write_all(int fd, std::string_view bytes, const fs::path& destination) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write " + quoted(destination), errno);
        }
        done += static_cast<std::size_t>(put);
    }
}


bool place_without_replacing(const fs::path& temp, const fs::path& destination,
                             PlaceMethod first) {
    const std::string failure = "Cannot create " + quoted(destination);
    if (first == PlaceMethod::hard_link) {
        if (::link(temp.c_str(), destination.c_str()) == 0) {
            remove_temp(temp);
            return true;
        }
        if (errno == EEXIST) {
            remove_temp(temp);
            return false;
        }
        if (!unsupported(errno)) fail(failure, errno);
        first = PlaceMethod::rename_no_replace;
    }
#ifdef __linux__
    if (first == PlaceMethod::rename_no_replace) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, destination.c_str(),
                        RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) {
            remove_temp(temp);
            return false;
        }
        if (!unsupported(errno)) fail(failure, errno);
    }
#endif
    // Last resort: the check and the rename are two steps. Exports into one
    // output root are serialised within the process, which covers the copy
    // command; only another program writing there at the same instant could
    // slip in between.
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0) {
        remove_temp(temp);
        return false;
    }
    if (errno != ENOENT) fail(failure, errno);
    if (::rename(temp.c_str(), destination.c_str()) != 0) fail(failure, errno);
    return true;
}

std::unique_ptr<TempFile> build_copy(const fs::path& source, const fs::path& destination,
                                     const std::string* content) {
    // Non-blocking so that a special file swapped in meanwhile cannot hang
    // the open; it is then refused by the type check below.
    base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return nullptr;
        fail("Cannot read " + quoted(source), errno);
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) fail("Cannot read " + quoted(source), errno);
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("Cannot copy " + quoted(source) + ": not a regular file");

    // Private while it is being written; the source's bits are set at the end.
    auto temp = std::make_unique<TempFile>(destination, 0600);
    if (content)
        write_all(temp->fd(), *content, destination);
    else
        copy_content(in.get(), temp->fd(), source, destination);
    // Only the permission bits: set-id bits are not carried onto a copy that
    // the exporting user owns.
    if (::fchmod(temp->fd(), st.st_mode & 0777) != 0)
        fail("Cannot set the permissions of " + quoted(destination), errno);
#ifdef __APPLE__
    const struct timespec times[2] = {st.st_atimespec, st.st_mtimespec};
#else
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
#endif
    if (::futimens(temp->fd(), times) != 0)
        fail("Cannot set the times of " + quoted(destination), errno);
    temp->finish();
    return temp;
}

CopyOutcome copy_file_no_replace(const fs::path& source, const fs::path& destination) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return CopyOutcome::source_missing;
        fail("Cannot read " + quoted(source), errno);
    }
    struct stat dst {};
    if (::lstat(destination.c_str(), &dst) == 0) return CopyOutcome::destination_exists;
    if (errno != ENOENT) fail("Cannot create " + quoted(destination), errno);

    std::unique_ptr<TempFile> temp = build_copy(source, destination, nullptr);
    if (!temp) return CopyOutcome::source_missing;
    const bool placed = place_without_replacing(temp->path(), destination);
    temp->release();
    return placed ? CopyOutcome::copied : CopyOutcome::destination_exists;
}

}  // namespace cull::exporting
