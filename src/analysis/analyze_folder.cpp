#include "analysis/analyze_folder.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "analysis/categorize.h"
#include "analysis/grey_frame.h"
#include "analysis/grouping.h"
#include "analysis/hashing.h"
#include "analysis/scoring.h"
#include "analysis/task_pool.h"
#include "analysis/vocabulary.h"
#include "input/decode.h"
#include "input/discovery.h"

namespace cull::analysis {
namespace {

namespace fs = std::filesystem;

// What the reading pass keeps of one photo. The frame itself is measured
// while it is at hand and dropped, so memory does not grow with the shoot:
// scoring needs nothing from grouping, and the scoring pass only turns these
// into records.
struct PhotoFacts {
    input::ImageSize size;
    std::optional<FrameHash> hash;  // empty when the photo did not decode
    TechnicalScores scores;
};

void read_photo(const fs::path& path, std::string_view profile,
                const input::DecodeOptions& decode, PhotoFacts& out) {
    std::optional<input::RgbImage> frame =
        input::safe_read_image(path, input::DEFAULT_MAX_SIDE, decode);
    if (decode.cancelled()) return;  // the whole result is being dropped
    out.size = input::image_dimensions(path);
    if (frame) {
        const cv::Mat grey = grey_frame(*frame, "analyze_folder");
        frame.reset();  // only the grey image is needed from here on
        out.hash = hash_grey(grey);
        out.scores = score_grey(grey, profile);
    }
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

PhotoResult make_record(const fs::path& path, PhotoFacts&& facts, const std::string& group) {
    PhotoResult r{path.string(),
                  path.filename().string(),
                  lower_ascii(path.extension().string()),
                  facts.size.width,
                  facts.size.height,
                  {}, {}, {}, {}, {},
                  "", group, "", "", "", ""};
    if (!facts.hash) {
        r.category = category::REVIEW;
        r.recommendation = recommendation::REVIEW_MANUALLY;
        r.why_selected = "Preview could not be decoded. Manual review required.";
        r.reason = "RAW support requires LibRaw or this file could not be decoded";
        return r;
    }
    r.sharpness = Score::measured(facts.scores.sharpness);
    r.exposure_score = Score::measured(facts.scores.exposure_score);
    r.contrast_score = Score::measured(facts.scores.contrast_score);
    r.noise_score = Score::measured(facts.scores.noise_score);
    r.overall_score = Score::measured(facts.scores.overall_score);
    r.reason = std::move(facts.scores.reason);
    return r;
}

// How often a waiting analysis asks the cancel callback: well inside the
// half second a stop may take.
constexpr std::chrono::milliseconds CANCEL_POLL{20};

std::string progress_text(const char* stage, std::size_t i, std::size_t n, const fs::path& path) {
    return std::string(stage) + " " + std::to_string(i) + "/" + std::to_string(n) + ": " +
           path.filename().string();
}

}  // namespace

std::vector<PhotoResult> analyze_folder(const fs::path& folder, const std::string& profile,
                                        const ProgressCallback& progress,
                                        const CancelCallback& cancel,
                                        const AnalyzeOptions& options) {
    // The pool is the parallelism; OpenCV's own threads on top would only
    // oversubscribe the cores. Its results do not depend on this setting.
    static std::once_flag opencv_serial;
    std::call_once(opencv_serial, [] { cv::setNumThreads(1); });

    const std::vector<fs::path> paths = input::find_images(folder);
    const std::size_t n = paths.size();
    if (n == 0) return {};
    // Declared before the pool: the pool's destructor waits for the tasks
    // that use these, also when leaving by a cancel or an exception.
    std::atomic<bool> abandon{false};  // tells the decodes in hand to stop
    const input::DecodeOptions decode{options.max_pixels, &abandon};
    const std::function<bool()> stop_requested = [&] {
        if (!cancel || !cancel()) return false;
        abandon.store(true);
        return true;
    };
    std::vector<PhotoFacts> facts(n);
    {
        TaskPool pool(TaskPool::resolve_jobs(options.jobs));
        for (std::size_t i = 0; i < n; ++i) {
            // A free worker first, so that the text announces work that
            // starts at once.
            if (!pool.wait_for_slot(stop_requested, CANCEL_POLL)) return {};
            if (stop_requested()) return {};
            if (progress) progress(progress_text("Reading", i + 1, n, paths[i]));
            pool.submit([&path = paths[i], &profile, &decode, &out = facts[i]] {
                read_photo(path, profile, decode, out);
            });
        }
        if (!pool.wait_all(stop_requested, CANCEL_POLL)) return {};
    }

    std::vector<FrameHash> hashes(n, 0);
    std::vector<bool> decoded(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (facts[i].hash) {
            hashes[i] = *facts[i].hash;
            decoded[i] = true;
        }
    }
    const std::vector<std::string> groups = group_ids(hashes, decoded);

    std::vector<PhotoResult> results;
    results.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (stop_requested()) return {};
        if (progress) progress(progress_text("Scoring", i + 1, n, paths[i]));
        results.push_back(make_record(paths[i], std::move(facts[i]), groups[i]));
    }

    categorize_results(results, profile);
    return results;
}

}  // namespace cull::analysis
