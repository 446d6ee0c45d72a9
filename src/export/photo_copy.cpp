/*
 * Puts a photo's copy under the first name in its folder that is free or already holds the photo,
 * replacing nothing. copy_photo walks the names numbered_name gives, asks holds_same_bytes about
 * each taken one, and has a temporary file built only when it meets a free name. Another writer
 * can still take that name before the copy is placed, so the loop then examines the same name
 * again. name_number undoes numbered_name, so the two must change together. A photo that has
 * vanished is reported as a result, not as an exception.
 */
#include "export/photo_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/unique_fd.h"
#include "export/file_copy.h"
#include "export/temp_file.h"

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

// Far more than any shoot holds of one name; a limit keeps a folder full of
// odd names from looping for ever.
constexpr unsigned MAX_NUMBER = 100000;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw std::runtime_error(what + " '" + path.string() + "': " + std::strerror(err));
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t read_full(int fd, char* data, std::size_t size, const fs::path& path) {
    std::size_t got = 0;
    // One read may return less than asked for. The comparisons below need full blocks, or two
    // equal files could be cut at different places and look different.
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot read", path, errno);
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

std::string numbered_name(const std::string& file_name, unsigned n) {
    if (n <= 1) return file_name;
    const std::string number = " (" + std::to_string(n) + ")";
    const auto dot = file_name.rfind('.');
    // A dot at the very start or end marks no extension: ".hidden" becomes ".hidden (2)", while
    // "a.tar.gz" becomes "a.tar (2).gz". name_number repeats this test.
    if (dot == std::string::npos || dot == 0 || dot + 1 == file_name.size()) return file_name + number;
    return file_name.substr(0, dot) + number + file_name.substr(dot);
}

std::optional<unsigned> name_number(const std::string& copy_name, const std::string& file_name) {
    if (copy_name == file_name) return 1u;
    const auto dot = file_name.rfind('.');
    const bool plain = dot == std::string::npos || dot == 0 || dot + 1 == file_name.size();
    const std::string stem = plain ? file_name + " (" : file_name.substr(0, dot) + " (";
    const std::string tail = plain ? std::string(")") : ")" + file_name.substr(dot);
    // Requiring more than stem and tail together leaves at least one character between them, so
    // digits[0] below exists and the two cannot overlap.
    if (copy_name.size() <= stem.size() + tail.size() || !copy_name.starts_with(stem) || !copy_name.ends_with(tail))
        return std::nullopt;
    const std::string digits = copy_name.substr(stem.size(), copy_name.size() - stem.size() - tail.size());
    // Six digits are enough for MAX_NUMBER and cannot overflow n. A leading zero is refused
    // because numbered_name writes none: "a (02).jpg" is not a numbered name of "a.jpg".
    if (digits.size() > 6 || digits[0] == '0') return std::nullopt;
    unsigned n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // "a (1).jpg" is refused too, since number 1 is the plain name.
    if (n < 2 || n > MAX_NUMBER) return std::nullopt;
    return n;
}

bool holds_same_bytes(const fs::path& existing, const fs::path& source, const std::string* content) {
    struct stat st {};
    if (::lstat(existing.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        fail("Cannot read", existing, errno);
    }
    if (!S_ISREG(st.st_mode)) return false;
    // The name may have changed hands since the lstat. O_NOFOLLOW refuses a link put there,
    // O_NONBLOCK keeps a pipe from stalling the open, and the fstat below judges the file actually
    // opened.
    base::UniqueFd theirs(::open(existing.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (theirs.get() < 0) fail("Cannot read", existing, errno);
    if (::fstat(theirs.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

    // With content given, the source is not touched on this path, so a caller may pass an empty
    // path for it.
    if (content) {
        if (static_cast<std::size_t>(st.st_size) != content->size()) return false;
        std::vector<char> buf(std::size_t{1} << 20);
        std::size_t at = 0;
        for (;;) {
            const std::size_t n = read_full(theirs.get(), buf.data(), buf.size(), existing);
            if (n == 0) return at == content->size();
            // The file can grow while it is read, so the length is checked before memcmp would run
            // past the end of content.
            if (at + n > content->size() || std::memcmp(buf.data(), content->data() + at, n) != 0) return false;
            at += n;
        }
    }

    base::UniqueFd ours(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (ours.get() < 0) {
        // Gone since the scan: nothing there can be its copy.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
        fail("Cannot read", source, errno);
    }
    struct stat src {};
    if (::fstat(ours.get(), &src) != 0) fail("Cannot read", source, errno);
    if (src.st_size != st.st_size) return false;
    // A hard link to the photo, or the photo itself, is equal without reading a byte.
    if (src.st_dev == st.st_dev && src.st_ino == st.st_ino) return true;
    std::vector<char> a(std::size_t{1} << 20), b(a.size());
    for (;;) {
        const std::size_t na = read_full(ours.get(), a.data(), a.size(), source);
        const std::size_t nb = read_full(theirs.get(), b.data(), b.size(), existing);
        // The counts are compared first, so memcmp looks only at bytes both reads filled. Two
        // reads of zero mean both files ended with no difference found; two empty files are
        // therefore equal.
        if (na != nb || std::memcmp(a.data(), b.data(), na) != 0) return false;
        if (na == 0) return true;
    }
}

bool rename_without_replacing(const fs::path& from, const fs::path& to) {
#ifdef __linux__
    // The kernel checks the target and renames in one step, so no other writer can slip in
    // between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // These errors mean the flag is not supported here, and control falls through to the link
    // below; other errors throw.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        fail("Cannot move '" + from.string() + "' to", to, errno);
#endif
    // Where the file system offers no exclusive rename: a link, then the
    // old name removed.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail("Cannot move '" + from.string() + "' to", to, errno);
    }
    // link fails when the target exists, which gives the same guarantee. Until this line the file
    // has both names, and if the removal fails it keeps both.
    if (::unlink(from.c_str()) != 0) fail("Cannot remove", from, errno);
    return true;
}

PhotoCopy copy_photo(const fs::path& source, const fs::path& folder, const std::string& file_name,
                     const std::string* content, const BeforePlace& before_place) {
    std::unique_ptr<TempFile> temp;
    for (unsigned n = 1; n <= MAX_NUMBER;) {
        const fs::path destination = folder / numbered_name(file_name, n);
        struct stat st {};
        // lstat makes a dangling link count as a taken name.
        if (::lstat(destination.c_str(), &st) == 0) {
            if (content && holds_same_bytes(destination, source, content))
                return {PhotoCopyResult::already_there, destination, n > 1, true};
            // A plain copy satisfies a request with content as well, so no second copy is made
            // beside it; the last field tells the caller which bytes were found. If "a.jpg" is
            // another photo and "a (2).jpg" matches, the result is already_there with renamed
            // true.
            if (holds_same_bytes(destination, source))
                return {PhotoCopyResult::already_there, destination, n > 1, false};
            ++n;
            continue;
        }
        if (errno != ENOENT) fail("Cannot create", destination, errno);
        if (!temp) {
            temp = build_copy(source, destination, content);
            if (!temp) return {PhotoCopyResult::source_missing, {}, false, false};
        }
        // This can run more than once in a call, since a lost name leads to a fresh temporary file
        // and another attempt.
        if (before_place) before_place(destination, temp->path());
        const bool placed = place_without_replacing(temp->path(), destination);
        temp->release();
        temp.reset();
        // Taken meanwhile by another writer: look at that name again.
        if (placed) return {PhotoCopyResult::copied, destination, n > 1, content != nullptr};
    }
    throw std::runtime_error("Cannot copy '" + source.string() + "' into '" + folder.string() +
                             "': every numbered name up to " + std::to_string(MAX_NUMBER) + " is taken");
}

}  // namespace cull::exporting
