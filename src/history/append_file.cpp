#include "history/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace cull::history {

namespace {

std::string failure_text(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

constexpr int APPEND_FLAGS = O_RDWR | O_APPEND | O_CLOEXEC;  // read: to see the last byte

base::Outcome write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    // One write for the whole record. A regular file only takes less at a
    // full disk or a size limit; the rest is then tried so the error shows.
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::Outcome::failure(failure_text("Could not write", path, errno));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return base::Outcome::success();
}

enum class Created { No, Yes, Failed };

// Creates `path` holding `content`, or finds that it exists already. The
// content is written under a temporary name and linked into place, so no
// other writer ever sees the new file without its header.
Created create_with(const std::filesystem::path& path, std::string_view content, base::Outcome& failure) {
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tmp = (path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                                     std::to_string(counter++)))
                  .string();
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        failure = base::Outcome::failure(failure_text("Could not create", path, errno));
        return Created::Failed;
    }
    base::Outcome wrote = write_all(fd, content, path);
    if (::close(fd) != 0 && wrote) wrote = base::Outcome::failure(failure_text("Could not write", path, errno));
    Created result = Created::Failed;
    if (!wrote) {
        failure = wrote;
    } else if (::link(tmp.c_str(), path.c_str()) == 0) {
        result = Created::Yes;
    } else if (errno == EEXIST) {
        result = Created::No;
    } else if (errno == EPERM || errno == EOPNOTSUPP) {
        // A file system without hard links: create in place instead.
        int direct = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (direct < 0) {
            if (errno == EEXIST) result = Created::No;
            else failure = base::Outcome::failure(failure_text("Could not create", path, errno));
        } else {
            base::Outcome direct_wrote = write_all(direct, content, path);
            if (::close(direct) != 0 && direct_wrote)
                direct_wrote = base::Outcome::failure(failure_text("Could not write", path, errno));
            if (direct_wrote) result = Created::Yes;
            else failure = direct_wrote;
        }
    } else {
        failure = base::Outcome::failure(failure_text("Could not create", path, errno));
    }
    ::unlink(tmp.c_str());
    return result;
}

bool ends_with_line_end(int fd, bool& ok) {
    ok = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ok = false;
        return false;
    }
    if (st.st_size == 0) return true;
    char last = 0;
    ssize_t n;
    do n = ::pread(fd, &last, 1, st.st_size - 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) {
        ok = n == 0;  // shrank meanwhile: nothing to close
        return n == 0;
    }
    return last == '\n' || last == '\r';
}

}  // namespace

base::Outcome append_record(const std::filesystem::path& path, std::string_view header_if_new,
                      std::string_view record, std::string_view line_end) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        if (header_if_new.empty()) {
            fd = ::open(path.c_str(), APPEND_FLAGS | O_CREAT, 0666);
            if (fd < 0) return base::Outcome::failure(failure_text("Could not open", path, errno));
            break;
        }
        fd = ::open(path.c_str(), APPEND_FLAGS);
        if (fd >= 0) break;
        if (errno != ENOENT) return base::Outcome::failure(failure_text("Could not open", path, errno));
        std::string first(header_if_new);
        first.append(record);
        base::Outcome failure;
        switch (create_with(path, first, failure)) {
            case Created::Yes: return base::Outcome::success();
            case Created::Failed: return failure;
            case Created::No: break;  // another writer made it meanwhile: append to theirs
        }
    }
    if (fd < 0) return base::Outcome::failure(failure_text("Could not open", path, ENOENT));

    // Another writer's record may be landing right now, its bytes showing
    // one page at a time: hold an advisory lock so the look at the last byte
    // sees only whole records. Without lock support, go on unlocked.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }

    std::string out;
    bool ok = true;
    if (!ends_with_line_end(fd, ok)) out.append(line_end);
    if (!ok) {
        int err = errno;
        ::close(fd);
        return base::Outcome::failure(failure_text("Could not read", path, err));
    }
    out.append(record);
    base::Outcome wrote = write_all(fd, out, path);
    if (::close(fd) != 0 && wrote) return base::Outcome::failure(failure_text("Could not write", path, errno));
    return wrote;
}

}  // namespace cull::history
