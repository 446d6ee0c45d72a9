/*
 * Reads a file in blocks of up to 64 KiB and hands each line to a callback. A line that lies
 * within one block is passed as a view into the buffer; one that crosses a block edge is first
 * gathered in pending. Only pending and after_cr carry over from block to block.
 */
#include "history/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cull::history {

namespace {

std::string read_failure(const std::filesystem::path& path, int err) {
    return "Could not read " + path.string() + ": " + std::strerror(err);
}

}  // namespace

LineScan for_each_line(const std::filesystem::path& path,
                       const std::function<void(std::string_view)>& on_line) {
    LineScan scan;
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) scan.missing = true;
        else scan.error = read_failure(path, errno);
        return scan;
    }

    std::string pending;    // the start of a line not yet ended
    bool after_cr = false;  // the previous block ended in CR: a leading LF belongs to it
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The message is built before close, which may change errno.
            scan.error = read_failure(path, errno);
            ::close(fd);
            return scan;
        }
        if (n == 0) break;
        std::string_view block(buf, static_cast<std::size_t>(n));
        // The CR already ended the line in the last block, so this LF must not produce an extra
        // empty one.
        std::size_t start = (after_cr && block.front() == '\n') ? 1 : 0;
        after_cr = false;
        // The next LF and CR at or after `start`, each searched with memchr
        // and kept until passed, so every byte is looked at once per kind.
        std::size_t next_lf = 0;
        std::size_t next_cr = 0;
        bool lf_known = false;
        bool cr_known = false;
        const auto next_of = [&block](char c, std::size_t from) {
            const void* hit = std::memchr(block.data() + from, c, block.size() - from);
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - block.data()) : block.size();
        };
        while (start < block.size()) {
            // In ab\r\ncd the CR is at 2 and the LF at 3: the line ab ends at 2, start moves to 4,
            // and both positions are then stale and searched again. Neither is found, both become
            // 6, and cd waits in pending.
            if (!lf_known || next_lf < start) next_lf = next_of('\n', start), lf_known = true;
            if (!cr_known || next_cr < start) next_cr = next_of('\r', start), cr_known = true;
            const std::size_t end = std::min(next_lf, next_cr);
            if (end == block.size()) {
                pending.append(block.substr(start));
                break;
            }
            if (pending.empty()) {
                on_line(block.substr(start, end - start));
            } else {
                pending.append(block.substr(start, end - start));
                on_line(pending);
                pending.clear();
            }
            start = end + 1;
            if (block[end] == '\r') {
                // The next byte is not read yet, so the check for LF moves to the next block.
                if (start == block.size()) after_cr = true;
                else if (block[start] == '\n') ++start;
            }
        }
    }
    ::close(fd);
    // Text after the last line end is still a line; a file that ends in a line end adds no empty
    // one.
    if (!pending.empty()) on_line(pending);
    return scan;
}

}  // namespace cull::history
