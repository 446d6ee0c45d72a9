#include "analysis/analyze_folder.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/grey_frame.h"
#include "analysis/hashing.h"
#include "analysis/measurements.h"
#include "analysis/pairing.h"
#include "analysis/settled_records.h"
#include "input/decode.h"
#include "input/discovery.h"
#include "workers/task_pool.h"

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

// How often a waiting analysis asks the cancel callback: well inside the
// half second a stop may take.
constexpr std::chrono::milliseconds CANCEL_POLL{20};

// How far a background analysis's workers step back (nice values run to
// 19): enough that display threads at the default win a shared core.
constexpr int BACKGROUND_NICENESS = 10;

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
        auto found = find_companions(paths, options.jobs, stop_requested,
                                     options.background ? BACKGROUND_NICENESS : 0);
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
    // Set once a file's facts (or a companion's size) are in; a worker sets
    // its photo's after writing them.
    std::vector<std::atomic<bool>> known(n);
    FactsCache* const cache = options.cache;
    const std::string stamp = cache ? measurement_stamp(options) : std::string();

    // Files are handed on in list order as far as they are known, and the
    // records that became final meanwhile go to the settled callback.
    SettledRecords records(paths, raw_of, profile);
    std::size_t delivered = 0;
    const auto deliver = [&] {
        if (!options.settled || records.settled() == delivered) return;
        const std::size_t ready = records.settled();
        const std::span<const PhotoResult> stretch(records.records().data() + delivered,
                                                   ready - delivered);
        delivered = ready;
        options.settled(SettledStretch{stretch, ready, n});
    };
    const auto take_known = [&] {
        for (std::size_t i = records.taken(); i < n && known[i].load(std::memory_order_acquire);
             i = records.taken()) {
            if (raw_of[i])
                records.take_companion(companion_sizes[i]);
            else
                records.take_photo(facts[i], fell_back[i] != 0);
        }
    };
    const auto settle = [&] {
        take_known();
        deliver();
    };
    // While it waits for the workers the analysis settles what they finished,
    // between the polls it makes anyway, so the polls stay as they are.
    // When each file's read started (the epoch: not started), and the file
    // last named as holding the rest back.
    std::vector<std::chrono::steady_clock::time_point> started(n);
    std::size_t named_waiting = n;
    const auto name_a_slow_file = [&] {
        const std::size_t held = records.taken();
        if (!options.settled || held >= n || held == named_waiting ||
            started[held] == std::chrono::steady_clock::time_point{} ||
            std::chrono::steady_clock::now() - started[held] < options.held_back_after)
            return;
        named_waiting = held;
        options.settled(SettledStretch{{}, delivered, n, paths[held]});
    };
    const std::function<bool()> stop_or_settle = [&] {
        if (stop_requested()) return true;
        settle();
        name_a_slow_file();
        return false;
    };
    {
        const FlushAtEnd flush{cache};  // after the pool: its tasks may still store
        workers::TaskPool pool(workers::TaskPool::resolve_jobs(options.jobs),
                               options.background ? BACKGROUND_NICENESS : 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (raw_of[i]) {
                if (stop_requested()) return {};
                announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
                companion_sizes[i] = input::image_dimensions(paths[i]);
                known[i].store(true, std::memory_order_release);
                settle();
                continue;
            }
            std::optional<CacheTicket> ticket;
            if (cache) {
                ticket = cache_ticket(paths[i]);
                if (ticket) {
                    auto found = cache->find(ticket->key, ticket->identity, stamp);
                    // Facts kept under a higher pixel limit do not count.
                    if (found && decode.within_limit(found->size.width, found->size.height)) {
                        if (stop_requested()) return {};
                        announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
                        facts[i] = *found;
                        known[i].store(true, std::memory_order_release);
                        settle();
                        continue;
                    }
                }
            }
            // A free worker first, so that the text announces work that
            // starts at once.
            if (!pool.wait_for_slot(stop_or_settle, CANCEL_POLL)) return {};
            if (stop_requested()) return {};
            settle();  // the slot was freed by a photo just read
            announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
            started[i] = std::chrono::steady_clock::now();
            const fs::path* companion = companion_of[i] ? &paths[*companion_of[i]] : nullptr;
            pool.submit([&path = paths[i], &decode, &out = facts[i], cache, &stamp,
                         ticket = std::move(ticket), companion, &fell = fell_back[i],
                         &done = known[i]] {
                read_photo(path, decode, out);
                if (cache && ticket && !decode.cancelled()) {
                    keep_facts(*cache, path, *ticket, stamp, out);
                }
                if (!out.decoded && companion && !decode.cancelled()) {
                    // The pair's frame from its other file; the RAW keeps its size.
                    PhotoFacts other;
                    read_photo(*companion, decode, other);
                    if (other.decoded) {
                        out.decoded = true;
                        out.hash = other.hash;
                        out.measurements = other.measurements;
                        fell = 1;
                    }
                }
                done.store(true, std::memory_order_release);
            });
        }
        if (!pool.wait_all(stop_or_settle, CANCEL_POLL)) return {};
    }
    // Every file is in: the last run closes, and the rest of the list is final.
    take_known();
    records.finish();
    deliver();

    // The records are all made; this pass sends its texts and keeps the
    // stop open until the last one, as it always has.
    for (std::size_t i = 0; i < n; ++i) {
        if (stop_requested()) return {};
        announce(progress, ProgressStage::scoring, i + 1, n, paths[i]);
    }
    return records.release();
}

}  // namespace cull::analysis
