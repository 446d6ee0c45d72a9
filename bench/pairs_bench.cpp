// What the JPEGs of a RAW+JPEG shoot cost the folder analysis: the shoot
// and the same RAWs alone analysed alternately, in one run, so that a busy
// machine weighs on both sides alike. Pairing is on, as by default; the
// companions are never decoded for analysis, so the goal is a ratio of at
// most 1.05.
//
//   bench_pairs PAIRED ALONE [--rounds N] [--jobs N]
//   bench_pairs --make DIR [--from RAW_FOLDER] [--count N]
//
// --make writes DIR/paired and DIR/alone: IMG_0001.dng ... as links to the
// DNGs of RAW_FOLDER (the corpus's raw folder by default), a run of copies
// of each, and in DIR/paired an IMG_000k.jpg beside each, developed at full size from
// its RAW as a camera would. Then measure with
// `bench_pairs DIR/paired DIR/alone`.
//
// Prints each round, then the medians: without a measurement cache (every
// RAW decoded), total time of each side, their ratio and the ratio of the
// process's CPU time; then the same for a rescan with a warm cache (an
// in-memory one, so the figures are the analysis's own, not the database's).
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/facts_cache.h"
#include "input/decode.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    fs::path paired;
    fs::path alone;
    int rounds = 5;
    int jobs = 0;
    fs::path make;
    fs::path from = fs::path(CULL_SOURCE_DIR) / ".." / "shared" / "corpus" / "raw";
    int count = 8;
};

[[noreturn]] void usage(const std::string& message) {
    std::cerr << "bench_pairs: " << message << "\n"
              << "usage: bench_pairs PAIRED ALONE [--rounds N] [--jobs N]\n"
              << "       bench_pairs --make DIR [--from RAW_FOLDER] [--count N]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<fs::path> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) usage("missing value for " + arg);
            return std::string(argv[++i]);
        };
        if (arg == "--rounds") o.rounds = std::stoi(value());
        else if (arg == "--jobs") o.jobs = std::stoi(value());
        else if (arg == "--count") o.count = std::stoi(value());
        else if (arg == "--make") o.make = value();
        else if (arg == "--from") o.from = value();
        else if (!arg.empty() && arg[0] == '-') usage("unknown option " + arg);
        else folders.emplace_back(arg);
    }
    if (!o.make.empty()) {
        if (!folders.empty()) usage("--make takes no other folder");
        if (o.count < 1) usage("--count must be at least 1");
        return o;
    }
    if (folders.size() != 2) usage("give the paired folder and the folder of the RAWs alone");
    o.paired = folders[0];
    o.alone = folders[1];
    if (o.rounds < 1) usage("--rounds must be at least 1");
    return o;
}

int make_shoot(const Options& o) {
    std::vector<fs::path> raws;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(o.from, ec))
        if (entry.path().extension() == ".dng") raws.push_back(fs::absolute(entry.path()));
    std::sort(raws.begin(), raws.end());
    if (raws.empty()) {
        std::cerr << "bench_pairs: no .dng file in " << o.from << "\n";
        return 1;
    }
    if (VIPS_INIT("bench_pairs")) vips_error_exit(nullptr);
    fs::create_directories(o.make / "paired");
    fs::create_directories(o.make / "alone");
    // One development per RAW, shared by every copy of it.
    std::map<fs::path, fs::path> developed;
    for (int k = 1; k <= o.count; ++k) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "IMG_%04d", k);
        // Copies of one RAW side by side: bursts, as a shoot has them.
        const fs::path& raw = raws[static_cast<std::size_t>(k - 1) * raws.size() /
                                   static_cast<std::size_t>(o.count)];
        fs::create_symlink(raw, o.make / "paired" / (std::string(stem) + ".dng"));
        fs::create_symlink(raw, o.make / "alone" / (std::string(stem) + ".dng"));
        const fs::path jpeg = o.make / "paired" / (std::string(stem) + ".jpg");
        if (const auto it = developed.find(raw); it != developed.end()) {
            fs::copy_file(it->second, jpeg);
            continue;
        }
        const auto frame = cull::input::read_raw_preview(raw, 1 << 16);
        if (!frame) {
            std::cerr << "bench_pairs: " << raw << " does not develop\n";
            return 1;
        }
        vips::VImage::new_from_memory(const_cast<std::uint8_t*>(frame->pixels.data()),
                                      frame->pixels.size(), frame->width, frame->height, 3,
                                      VIPS_FORMAT_UCHAR)
            .jpegsave(jpeg.c_str(), vips::VImage::option()->set("Q", 92));
        developed[raw] = jpeg;
    }
    std::printf("wrote %d pairs to %s and the RAWs alone to %s\n", o.count,
                (o.make / "paired").c_str(), (o.make / "alone").c_str());
    return 0;
}

// Keeps every photo's facts in memory, as a warm persistent cache would hand
// them back.
class MemoryCache final : public cull::analysis::FactsCache {
public:
    std::optional<cull::analysis::PhotoFacts> find(const std::string& key,
                                                   const cull::analysis::FileIdentity& identity,
                                                   const std::string& stamp) override {
        const std::lock_guard lock(mutex_);
        const auto it = kept_.find(key);
        if (it == kept_.end() || it->second.identity != identity || it->second.stamp != stamp)
            return std::nullopt;
        return it->second.facts;
    }
    void store(const std::string& key, const cull::analysis::FileIdentity& identity,
               const std::string& stamp, const cull::analysis::PhotoFacts& facts) override {
        const std::lock_guard lock(mutex_);
        kept_[key] = {identity, stamp, facts};
    }
    void flush() override {}
    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return kept_.size();
    }

private:
    struct Entry {
        cull::analysis::FileIdentity identity;
        std::string stamp;
        cull::analysis::PhotoFacts facts;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> kept_;
};

struct Timing {
    double total = 0;  // seconds
    double cpu = 0;    // seconds of CPU, all threads
    std::size_t records = 0;
};

Timing analyse(const fs::path& folder, int jobs, cull::analysis::FactsCache* cache) {
    cull::analysis::AnalyzeOptions options;
    options.jobs = jobs;
    options.cache = cache;
    const Clock::time_point start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    const auto results = cull::analysis::analyze_folder(folder, "Auto Detect", {}, {}, options);
    Timing t;
    t.total = std::chrono::duration<double>(Clock::now() - start).count();
    t.cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    t.records = results.size();
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Alternating rounds of both folders; prints each round and the medians.
void compare(const Options& o, cull::analysis::FactsCache* cache, const char* what) {
    std::vector<double> paired, alone, ratio, cpu_ratio;
    for (int r = 0; r < o.rounds; ++r) {
        // The order alternates, so neither side always runs second.
        const bool alone_first = r % 2 == 1;
        const Timing a = analyse(alone_first ? o.alone : o.paired, o.jobs, cache);
        const Timing b = analyse(alone_first ? o.paired : o.alone, o.jobs, cache);
        const Timing& with = alone_first ? b : a;
        const Timing& without = alone_first ? a : b;
        paired.push_back(with.total);
        alone.push_back(without.total);
        ratio.push_back(with.total / without.total);
        cpu_ratio.push_back(with.cpu / without.cpu);
        std::printf("%s round %d: alone %.3f s, paired %.3f s (ratio %.3f; CPU %.2f s vs %.2f s, "
                    "ratio %.3f)\n",
                    what, r + 1, without.total, with.total, with.total / without.total,
                    without.cpu, with.cpu, with.cpu / without.cpu);
    }
    std::printf("%s median: alone %.3f s, paired %.3f s, ratio %.3f, CPU ratio %.3f\n", what,
                median(alone), median(paired), median(ratio), median(cpu_ratio));
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    if (!o.make.empty()) return make_shoot(o);
    // One untimed pass of each first: the files in the page cache for both
    // sides. They also fill the cache of the rescans.
    MemoryCache cache;
    const Timing paired = analyse(o.paired, o.jobs, &cache);
    const Timing alone = analyse(o.alone, o.jobs, &cache);
    std::printf("%zu files paired, %zu alone, %d rounds, jobs %d\n", paired.records, alone.records,
                o.rounds, o.jobs);
    compare(o, nullptr, "no cache");
    std::printf("cache holds %zu photos\n", cache.size());
    compare(o, &cache, "cached rescan");
    return 0;
}
