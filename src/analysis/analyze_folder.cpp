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
#include "analysis/measurements.h"
#include "analysis/pairing.h"
#include "analysis/photo_pairs.h"
#include "analysis/scoring.h"
#include "workers/task_pool.h"
#include "analysis/vocabulary.h"
#include "input/decode.h"
#include "input/discovery.h"

namespace cull::analysis {
namespace {

namespace fs = std::filesystem;

// What the reading pass keeps of one photo is its PhotoFacts. The frame
// itself is measured while it is at hand and dropped, so memory does not
// grow with the shoot: scoring needs nothing from grouping, and the scoring
// pass only turns the facts into records.
void read_photo(const fs::path& path, const input::DecodeOptions& decode, PhotoFacts& out) {
    std::optional<input::RgbImage> frame =
        input::safe_read_image(path, input::DEFAULT_MAX_SIDE, decode);
    if (decode.cancelled()) return;  // the whole result is being dropped
    out.size = input::image_dimensions(path);
    if (frame) {
        const cv::Mat grey = grey_frame(*frame, "analyze_folder");
        frame.reset();  // only the grey image is needed from here on
        out.decoded = true;
        out.hash = hash_grey(grey);
        out.measurements = measure_grey(grey);
    }
}

// What the cache needs to know of one photo between looking it up and
// storing its fresh facts.
struct CacheTicket {
    std::string key;  // the absolute path's bytes
    FileIdentity identity;
    std::int64_t seen_ns = 0;
};

std::optional<CacheTicket> cache_ticket(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    const std::int64_t now = wall_clock_ns();
    const std::optional<FileIdentity> id = file_identity(absolute);
    if (!id) return std::nullopt;
    return CacheTicket{absolute.lexically_normal().string(), *id, now};
}

// Keeps freshly measured facts unless the file changed meanwhile. Only
// decoded photos are kept: a photo without a frame may have failed for a
// passing reason (memory, a stop, an unreadable moment, a decode limit) and
// is cheap to try again.
void keep_facts(FactsCache& cache, const fs::path& path, const CacheTicket& ticket,
                const std::string& stamp, const PhotoFacts& facts) {
    if (!facts.decoded) return;
    const std::optional<FileIdentity> after = file_identity(path);
    if (!after || !settled_for_cache(ticket.identity, *after, ticket.seen_ns)) return;
    cache.store(ticket.key, ticket.identity, stamp, facts);
}

// What the cache keys facts on besides the file: the engine, and every
// option that changes what measuring a file gives (a decode limit would).
std::string measurement_stamp(const AnalyzeOptions&) { return engine_stamp(); }

// Writes the cache's batch when the reading pass ends, however it ends.
struct FlushAtEnd {
    FactsCache* cache;
    ~FlushAtEnd() {
        if (cache) cache->flush();
    }
};

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

PhotoResult make_record(const fs::path& path, const PhotoFacts& facts, const std::string& group,
                        std::string_view profile) {
    PhotoResult r{path.string(),
                  path.filename().string(),
                  lower_ascii(path.extension().string()),
                  facts.size.width,
                  facts.size.height,
                  {}, {}, {}, {}, {},
                  "", group, "", "", "", ""};
    if (!facts.decoded) {
        r.category = category::REVIEW;
        r.recommendation = recommendation::REVIEW_MANUALLY;
        r.why_selected = "Preview could not be decoded. Manual review required.";
        r.reason = "RAW support requires LibRaw or this file could not be decoded";
        return r;
    }
    TechnicalScores scores = score_measurements(facts.measurements, profile);
    r.sharpness = Score::measured(scores.sharpness);
    r.exposure_score = Score::measured(scores.exposure_score);
    r.contrast_score = Score::measured(scores.contrast_score);
    r.noise_score = Score::measured(scores.noise_score);
    r.overall_score = Score::measured(scores.overall_score);
    r.reason = std::move(scores.reason);
    return r;
}

// The companion's record: its own file and size, everything else from its
// RAW's finished record.
PhotoResult companion_record(const fs::path& path, const input::ImageSize& size,
                             const PhotoResult& raw) {
    PhotoResult r = raw;
    r.file_path = path.string();
    r.file_name = path.filename().string();
    r.extension = lower_ascii(path.extension().string());
    r.width = size.width;
    r.height = size.height;
    r.why_selected = std::string(COMPANION_WHY_PREFIX) + raw.file_name;
    return r;
}

// How often a waiting analysis asks the cancel callback: well inside the
// half second a stop may take.
constexpr std::chrono::milliseconds CANCEL_POLL{20};

// Sends the text of photo `i` of `n` and its step.
void announce(const ProgressCallback& progress, ProgressStage stage, std::size_t i, std::size_t n,
              const fs::path& path) {
    if (!progress) return;
    const char* const word = stage == ProgressStage::reading ? "Reading" : "Scoring";
    progress(std::string(word) + " " + std::to_string(i) + "/" + std::to_string(n) + ": " +
                 path.filename().string(),
             ProgressStep{stage, i, n});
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
    // Pairs are known before any text is sent: a companion is then read
    // for its header only.
    std::vector<std::optional<std::size_t>> raw_of(n);
    if (options.pair_raw_jpeg) {
        auto found = find_companions(paths, options.jobs, stop_requested);
        if (!found) return {};
        raw_of = std::move(*found);
    }
    std::vector<std::optional<std::size_t>> companion_of(n);
    for (std::size_t i = 0; i < n; ++i)
        if (raw_of[i]) companion_of[*raw_of[i]] = i;
    std::vector<PhotoFacts> facts(n);
    std::vector<input::ImageSize> companion_sizes(n);
    // Set for a RAW scored from its companion's frame. Bytes, not bits: each
    // is written by the task of its own photo.
    std::vector<char> fell_back(n, 0);
    FactsCache* const cache = options.cache;
    const std::string stamp = cache ? measurement_stamp(options) : std::string();
    {
        const FlushAtEnd flush{cache};  // after the pool: its tasks may still store
        workers::TaskPool pool(workers::TaskPool::resolve_jobs(options.jobs));
        for (std::size_t i = 0; i < n; ++i) {
            if (raw_of[i]) {
                if (stop_requested()) return {};
                announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
                companion_sizes[i] = input::image_dimensions(paths[i]);
                continue;
            }
            std::optional<CacheTicket> ticket;
            if (cache) {
                ticket = cache_ticket(paths[i]);
                if (ticket) {
                    auto known = cache->find(ticket->key, ticket->identity, stamp);
                    // Facts kept under a higher pixel limit do not count.
                    if (known && decode.within_limit(known->size.width, known->size.height)) {
                        if (stop_requested()) return {};
                        announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
                        facts[i] = *known;
                        continue;
                    }
                }
            }
            // A free worker first, so that the text announces work that
            // starts at once.
            if (!pool.wait_for_slot(stop_requested, CANCEL_POLL)) return {};
            if (stop_requested()) return {};
            announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
            const fs::path* companion = companion_of[i] ? &paths[*companion_of[i]] : nullptr;
            pool.submit([&path = paths[i], &decode, &out = facts[i], cache, &stamp,
                         ticket = std::move(ticket), companion, &fell = fell_back[i]] {
                read_photo(path, decode, out);
                if (cache && ticket && !decode.cancelled()) {
                    keep_facts(*cache, path, *ticket, stamp, out);
                }
                if (out.decoded || !companion || decode.cancelled()) return;
                // The pair's frame from its other file; the RAW keeps its size.
                PhotoFacts other;
                read_photo(*companion, decode, other);
                if (!other.decoded) return;
                out.decoded = true;
                out.hash = other.hash;
                out.measurements = other.measurements;
                fell = 1;
            });
        }
        if (!pool.wait_all(stop_requested, CANCEL_POLL)) return {};
    }

    // Grouping and categorising see the photos only: a pair is one member
    // of its run, as the RAW alone would be.
    std::vector<std::size_t> photo_at;  // list index of each photo
    photo_at.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!raw_of[i]) photo_at.push_back(i);
    const std::size_t m = photo_at.size();
    std::vector<FrameHash> hashes(m, 0);
    std::vector<bool> decoded(m, false);
    for (std::size_t k = 0; k < m; ++k) {
        const PhotoFacts& f = facts[photo_at[k]];
        if (f.decoded) {
            hashes[k] = f.hash;
            decoded[k] = true;
        }
    }
    const std::vector<std::string> groups = group_ids(hashes, decoded);

    std::vector<PhotoResult> photos;
    photos.reserve(m);
    for (std::size_t i = 0, k = 0; i < n; ++i) {
        if (stop_requested()) return {};
        announce(progress, ProgressStage::scoring, i + 1, n, paths[i]);
        if (raw_of[i]) continue;
        photos.push_back(make_record(paths[i], facts[i], groups[k], profile));
        ++k;
    }
    categorize_results(photos, profile);
    if (m == n) return photos;

    std::vector<std::size_t> photo_index(n, 0);
    for (std::size_t k = 0; k < m; ++k) photo_index[photo_at[k]] = k;
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t i = photo_at[k];
        if (!fell_back[i]) continue;
        photos[k].why_selected += " Scored from its companion " +
                                  paths[*companion_of[i]].filename().string() +
                                  ": the RAW could not be decoded.";
    }
    std::vector<PhotoResult> results;
    results.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (raw_of[i])
            results.push_back(companion_record(paths[i], companion_sizes[i], photos[photo_index[*raw_of[i]]]));
        else
            results.push_back(photos[photo_index[i]]);  // a later companion still reads it
    }
    return results;
}

}  // namespace cull::analysis
