#include "export/report.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/number_text.h"
#include "export/temp_file.h"

namespace cull::exporting {

using analysis::PhotoResult;

std::string report_header() {
    return base::csv_row(std::vector<std::string>(analysis::PHOTO_RESULT_FIELDS.begin(),
                                                  analysis::PHOTO_RESULT_FIELDS.end()));
}

std::string report_row(const PhotoResult& r) {
    return base::csv_row({
        r.file_path, r.file_name, r.extension, std::to_string(r.width),
        std::to_string(r.height), r.sharpness.text(), r.exposure_score.text(),
        r.contrast_score.text(), r.noise_score.text(), r.overall_score.text(), r.confidence,
        r.group_id, r.category, r.recommendation, r.why_selected, r.reason,
    });
}

std::string report_text(const std::vector<PhotoResult>& results) {
    std::string out = report_header();
    for (const PhotoResult& r : results) out += report_row(r);
    return out;
}

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int err) {
    throw std::runtime_error("Cannot write report '" + path.string() + "': " + std::strerror(err));
}

}  // namespace

void write_report(const std::filesystem::path& path, const std::vector<PhotoResult>& results) {
    const std::string text = report_text(results);
    // Built beside the report and renamed over it only when whole, so an
    // earlier report stays intact until then. Created like any new file
    // (0666 less the umask) so the report ends with ordinary permissions.
    TempFile temp(path, 0666);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(temp.fd(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    temp.finish();
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail(path, errno);
    temp.release();
}

}  // namespace cull::exporting
