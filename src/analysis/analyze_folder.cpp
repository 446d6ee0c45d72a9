#include "analysis/analyze_folder.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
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

// What the reading tasks write to; all of it outlives the pool.
struct ReadingPass {
    const std::vector<fs::path>& paths;
    const input::DecodeOptions& decode;
    FactsCache* cache;
    const std::string& stamp;
    std::vector<PhotoFacts>& facts;
    std::vector<input::ImageSize>& companion_sizes;
    // Set for a RAW scored from its companion's frame. Bytes, not bits: each
    // is written by the task of its own photo.
    std::vector<char>& fell_back;
    // Set once a file's facts (or a companion's size) are in; a worker sets
    // its photo's after writing them.
    std::vector<std::atomic<bool>>& known;
};

// The frame of a pair whose RAW did not decode, from its companion; the RAW
// keeps its own size.
void fall_back_on(const fs::path& companion, const input::DecodeOptions& decode, PhotoFacts& raw,
                  char& fell_back) {
    PhotoFacts other;
    read_photo(companion, decode, other);
    if (other.decoded) {
        raw.decoded = true;
        raw.hash = other.hash;
        raw.measurements = other.measurements;
        fell_back = 1;
    }
}

// An open pair (pairing.h) while the reading pass decides it. One task
// decides it and reads the companion as the decision says, then sets both
// files' known flags; the analysis thread reads `same` only after those.
// That task is the RAW's reading task, or, when the RAW's facts come from
// the cache, a task of its own that reads the companion's small frame.
struct OpenPairState {
    std::size_t raw = 0;
    std::size_t companion = 0;
    std::optional<FrameHash> companion_hash;
    char same = 0;
    // The companion's cached facts, looked up on the analysis thread before
    // the task starts: what it is when the files are two photos.
    std::optional<CacheTicket> companion_ticket;
    std::optional<PhotoFacts> companion_cached;
    bool applied = false;  // analysis thread: the records know the decision
};

// The same-picture rule from the RAW's analysis frame (its half-size
// development when it has none, as the up-front check would have made),
// then the companion read for its size, or, when the files are two photos,
// as a photo of its own.
void decide_open_pair(const ReadingPass& pass, OpenPairState& pair) {
    const fs::path& raw_path = pass.paths[pair.raw];
    const fs::path& companion = pass.paths[pair.companion];
    PhotoFacts& raw = pass.facts[pair.raw];
    bool same = false;
    if (pair.companion_hash)
        same = raw.decoded ? same_frames(raw.hash, *pair.companion_hash)
                           : same_picture_developed(raw_path, *pair.companion_hash);
    if (same) {
        if (!raw.decoded && !pass.decode.cancelled())
            fall_back_on(companion, pass.decode, raw, pass.fell_back[pair.raw]);
        pass.companion_sizes[pair.companion] = input::image_dimensions(companion);
    } else if (pair.companion_cached) {
        pass.facts[pair.companion] = *pair.companion_cached;
    } else {
        PhotoFacts& own = pass.facts[pair.companion];
        read_photo(companion, pass.decode, own);
        if (pass.cache && pair.companion_ticket && !pass.decode.cancelled())
            keep_facts(*pass.cache, companion, *pair.companion_ticket, pass.stamp, own);
    }
    pair.same = same ? 1 : 0;
}

// The pair decided (unless the analysis is being dropped), and both of its
// files known.
void conclude_open_pair(const ReadingPass& pass, OpenPairState& pair) {
    if (!pass.decode.cancelled()) decide_open_pair(pass, pair);
    pass.known[pair.companion].store(true, std::memory_order_release);
    pass.known[pair.raw].store(true, std::memory_order_release);
}

// The reading task of an open pair's RAW. The companion's small frame is
// read beside the RAW's decode, on a thread of its own while it lasts: that
// decode leaves cores idle between its stages, and the companion's frame
// then costs no time of its own. Without a thread to spare it is read after.
void read_open_pair(const ReadingPass& pass, OpenPairState& pair,
                    const std::optional<CacheTicket>& ticket) {
    const fs::path& companion = pass.paths[pair.companion];
    std::future<std::optional<FrameHash>> beside;
    try {
        beside = std::async(std::launch::async, [&companion] { return companion_hash(companion); });
    } catch (...) {
    }
    PhotoFacts& out = pass.facts[pair.raw];
    read_photo(pass.paths[pair.raw], pass.decode, out);
    if (pass.cache && ticket && !pass.decode.cancelled())
        keep_facts(*pass.cache, pass.paths[pair.raw], *ticket, pass.stamp, out);
    pair.companion_hash = beside.valid() ? beside.get() : companion_hash(companion);
    conclude_open_pair(pass, pair);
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
    // Pairs decided from their RAW's preview are known before any text is
    // sent: a companion is then read for its header only. An open pair (its
    // RAW has no readable preview) counts as a pair until the reading pass
    // decides it (OpenPairState), from the RAW's analysis frame.
    std::vector<std::optional<std::size_t>> raw_of(n);
    std::vector<FilePair> open;
    if (options.pair_raw_jpeg) {
        auto checks = check_pairs(paths, options.jobs, stop_requested,
                                  options.background ? BACKGROUND_NICENESS : 0);
        if (!checks) return {};
        raw_of = std::move(checks->raw_of);
        open = std::move(checks->open);
    }
    std::vector<OpenPairState> open_pairs(open.size());
    std::vector<std::optional<std::size_t>> open_of(n);  // both files of an open pair
    for (std::size_t k = 0; k < open.size(); ++k) {
        open_pairs[k].raw = open[k].raw;
        open_pairs[k].companion = open[k].companion;
        raw_of[open[k].companion] = open[k].raw;
        open_of[open[k].raw] = k;
        open_of[open[k].companion] = k;
    }
    std::vector<std::optional<std::size_t>> companion_of(n);
    for (std::size_t i = 0; i < n; ++i)
        if (raw_of[i]) companion_of[*raw_of[i]] = i;
    std::vector<PhotoFacts> facts(n);
    std::vector<input::ImageSize> companion_sizes(n);
    std::vector<char> fell_back(n, 0);
    std::vector<std::atomic<bool>> known(n);
    FactsCache* const cache = options.cache;
    const std::string stamp = cache ? measurement_stamp(options) : std::string();
    const ReadingPass pass{paths, decode, cache, stamp, facts, companion_sizes, fell_back, known};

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
        options.settled(SettledStretch{stretch, ready, n, {}});
    };
    const auto take_known = [&] {
        for (std::size_t i = records.taken(); i < n && known[i].load(std::memory_order_acquire);
             i = records.taken()) {
            if (open_of[i] && !open_pairs[*open_of[i]].applied) {
                // Decided: both files are in, neither handed on yet.
                OpenPairState& pair = open_pairs[*open_of[i]];
                pair.applied = true;
                if (!pair.same) {
                    raw_of[pair.companion].reset();
                    records.part(pair.companion);
                }
            }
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
        std::size_t held = records.taken();
        if (!options.settled || held >= n) return;
        // An open pair waits on its RAW's read.
        if (open_of[held]) held = open_pairs[*open_of[held]].raw;
        if (held == named_waiting || started[held] == std::chrono::steady_clock::time_point{} ||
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
    // Facts from the cache for file `i`, and the ticket to keep fresh ones.
    const auto look_up = [&](std::size_t i, std::optional<CacheTicket>& ticket) {
        std::optional<PhotoFacts> found;
        if (!cache) return found;
        ticket = cache_ticket(paths[i]);
        if (!ticket) return found;
        found = cache->find(ticket->key, ticket->identity, stamp);
        // Facts kept under a higher pixel limit do not count.
        if (found && !decode.within_limit(found->size.width, found->size.height)) found.reset();
        return found;
    };
    {
        const FlushAtEnd flush{cache};  // after the pool: its tasks may still store
        workers::TaskPool pool(workers::TaskPool::resolve_jobs(options.jobs),
                               options.background ? BACKGROUND_NICENESS : 0);
        for (std::size_t i = 0; i < n; ++i) {
            OpenPairState* const pair = open_of[i] ? &open_pairs[*open_of[i]] : nullptr;
            if ((pair && i == pair->companion) || (!pair && raw_of[i])) {
                if (stop_requested()) return {};
                announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
                // An open pair's companion is read by the task that decides
                // the pair.
                if (!pair) {
                    companion_sizes[i] = input::image_dimensions(paths[i]);
                    known[i].store(true, std::memory_order_release);
                }
                settle();
                continue;
            }
            std::optional<CacheTicket> ticket;
            // What an open pair's companion is when the files are two photos.
            if (pair) pair->companion_cached = look_up(pair->companion, pair->companion_ticket);
            if (std::optional<PhotoFacts> found = look_up(i, ticket)) {
                if (stop_requested()) return {};
                announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
                facts[i] = *found;
                if (!pair) {
                    known[i].store(true, std::memory_order_release);
                    settle();
                    continue;
                }
                // Its task only reads the companion's small frame.
                if (!pool.wait_for_slot(stop_or_settle, CANCEL_POLL)) return {};
                pool.submit([&pass, pair] {
                    pair->companion_hash = companion_hash(pass.paths[pair->companion]);
                    conclude_open_pair(pass, *pair);
                });
                settle();
                continue;
            }
            // A free worker first, so that the text announces work that
            // starts at once.
            if (!pool.wait_for_slot(stop_or_settle, CANCEL_POLL)) return {};
            if (stop_requested()) return {};
            settle();  // the slot was freed by a photo just read
            announce(progress, ProgressStage::reading, i + 1, n, paths[i]);
            started[i] = std::chrono::steady_clock::now();
            if (pair) {
                pool.submit([&pass, pair, ticket = std::move(ticket)] {
                    read_open_pair(pass, *pair, ticket);
                });
                continue;
            }
            const fs::path* companion = companion_of[i] ? &paths[*companion_of[i]] : nullptr;
            pool.submit([&pass, &path = paths[i], &out = facts[i], ticket = std::move(ticket),
                         companion, &fell = fell_back[i], &done = known[i]] {
                read_photo(path, pass.decode, out);
                if (pass.cache && ticket && !pass.decode.cancelled())
                    keep_facts(*pass.cache, path, *ticket, pass.stamp, out);
                if (!out.decoded && companion && !pass.decode.cancelled())
                    fall_back_on(*companion, pass.decode, out, fell);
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
