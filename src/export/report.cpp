#include "export/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "analysis/number_text.h"

namespace cull::exporting {

using analysis::PhotoResult;

std::string report_text(const std::vector<PhotoResult>& results) {
    std::string out = analysis::csv_row(
        std::vector<std::string>(analysis::PHOTO_RESULT_FIELDS.begin(),
                                 analysis::PHOTO_RESULT_FIELDS.end()));
    for (const PhotoResult& r : results) {
        out += analysis::csv_row({
            r.file_path, r.file_name, r.extension, std::to_string(r.width),
            std::to_string(r.height), r.sharpness.text(), r.exposure_score.text(),
            r.contrast_score.text(), r.noise_score.text(), r.overall_score.text(), r.confidence,
            r.group_id, r.category, r.recommendation, r.why_selected, r.reason,
        });
    }
    return out;
}

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int err) {
    throw std::runtime_error(std::string(what) + " '" + path.string() + "': " + std::strerror(err));
}

}  // namespace

void write_report(const std::filesystem::path& path, const std::vector<PhotoResult>& results) {
    const std::string text = report_text(results);
    // A unique name beside the report; created like any new file (0666 less
    // the umask) so the report ends with ordinary permissions.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = path;
    tmp += ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) fail(path, "Cannot write report", errno);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            fail(path, "Cannot write report", err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        fail(path, "Cannot write report", err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        fail(path, "Cannot write report", err);
    }
}

}  // namespace cull::exporting
