#include "analysis/facts_cache.h"

#include <sys/stat.h>

#include <chrono>
#include <opencv2/core/utility.hpp>

#include "input/decoder_versions.h"

namespace cull::analysis {
namespace {

// Local file systems stamp changes from a clock that may lag by one tick
// (up to 10 ms); a change that recent could be followed by another with the
// same time stamp, so its facts are not kept. Coarser file systems are
// covered by the size and inode as well.
constexpr std::int64_t RACY_WINDOW_NS = 100'000'000;

std::int64_t to_ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::string engine_stamp() {
    return "facts " + std::to_string(FACTS_FORMAT) + ", " + input::decoder_versions() +
           ", OpenCV " + cv::getVersionString();
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
#if defined(__APPLE__)
    id.mtime_ns = to_ns(st.st_mtimespec);
    id.ctime_ns = to_ns(st.st_ctimespec);
#else
    id.mtime_ns = to_ns(st.st_mtim);
    id.ctime_ns = to_ns(st.st_ctim);
#endif
    return id;
}

bool settled_for_cache(const FileIdentity& before, const FileIdentity& after,
                       std::int64_t seen_ns) {
    // Only the status-change time is the kernel's own; the modification time
    // may be set to anything.
    return before == after && seen_ns - before.ctime_ns >= RACY_WINDOW_NS;
}

std::int64_t wall_clock_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace cull::analysis
