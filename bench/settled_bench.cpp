// What handing out settled records costs the folder analysis, and how soon
// the first stretch comes: the same folder analysed with the settled
// callback on and off, alternately, in one run, so that a busy machine
// weighs on both sides alike. No measurement cache: every photo is decoded.
//
//   bench_settled FOLDER [--rounds N] [--jobs N] [--background]
//
// FOLDER is typically a shoot written by make_shoot. The callback copies each
// stretch, as the window keeps it. Prints each round, then the medians: total
// time off and on, their ratio (the goal is at most 1.05), the same for the
// process's CPU time (which a busy machine disturbs less than the wall
// clock), and the time from the start to the first stretch.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    fs::path folder;
    int rounds = 3;
    int jobs = 0;
    bool background = false;
};

[[noreturn]] void usage(const std::string& message) {
    std::cerr << "bench_settled: " << message << "\n"
              << "usage: bench_settled FOLDER [--rounds N] [--jobs N] [--background]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&] {
            if (i + 1 >= argc) usage("missing value for " + arg);
            return std::stoi(argv[++i]);
        };
        if (arg == "--rounds") o.rounds = number();
        else if (arg == "--jobs") o.jobs = number();
        else if (arg == "--background") o.background = true;
        else if (!arg.empty() && arg[0] == '-') usage("unknown option " + arg);
        else if (o.folder.empty()) o.folder = arg;
        else usage("more than one folder given");
    }
    if (o.folder.empty()) usage("no folder given");
    if (o.rounds < 1) usage("--rounds must be at least 1");
    return o;
}

struct Timing {
    double total = 0;                 // seconds
    double cpu = 0;                   // seconds of CPU, all threads
    std::optional<double> first;      // seconds to the first stretch
    std::size_t stretches = 0;
    std::size_t records = 0;
};

Timing analyse(const Options& o, bool settled) {
    cull::analysis::AnalyzeOptions options;
    options.jobs = o.jobs;
    options.background = o.background;
    Timing t;
    std::vector<cull::analysis::PhotoResult> kept;
    const Clock::time_point start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    if (settled) {
        options.settled = [&](const cull::analysis::SettledStretch& s) {
            if (s.records.empty()) return;  // a slow file named
            if (!t.first) t.first = std::chrono::duration<double>(Clock::now() - start).count();
            kept.insert(kept.end(), s.records.begin(), s.records.end());
            ++t.stretches;
        };
    }
    const auto results = cull::analysis::analyze_folder(o.folder, "Auto Detect", {}, {}, options);
    t.total = std::chrono::duration<double>(Clock::now() - start).count();
    t.cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    t.records = results.size();
    if (settled && kept.size() != results.size()) {
        std::cerr << "bench_settled: the stretches hold " << kept.size() << " records, the list "
                  << results.size() << "\n";
        std::exit(1);
    }
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // One untimed pass first: the files in the page cache for both sides.
    const Timing warm = analyse(o, false);
    std::printf("%zu files, %d rounds, jobs %d%s\n", warm.records, o.rounds, o.jobs,
                o.background ? ", background" : "");
    std::vector<double> off, on, ratio, cpu_ratio, first;
    for (int r = 0; r < o.rounds; ++r) {
        // The order alternates, so neither side always runs second.
        const bool on_first = r % 2 == 1;
        Timing a = analyse(o, on_first);
        Timing b = analyse(o, !on_first);
        const Timing& with = on_first ? a : b;
        const Timing& without = on_first ? b : a;
        off.push_back(without.total);
        on.push_back(with.total);
        ratio.push_back(with.total / without.total);
        cpu_ratio.push_back(with.cpu / without.cpu);
        if (with.first) first.push_back(*with.first);
        std::printf("round %d: off %.3f s, on %.3f s (ratio %.3f; CPU %.2f s vs %.2f s, ratio %.3f), "
                    "first stretch %.3f s, %zu stretches\n",
                    r + 1, without.total, with.total, with.total / without.total, without.cpu,
                    with.cpu, with.cpu / without.cpu, with.first.value_or(-1), with.stretches);
    }
    std::printf("median: off %.3f s, on %.3f s, ratio %.3f, CPU ratio %.3f, first stretch %.3f s\n",
                median(off), median(on), median(ratio), median(cpu_ratio),
                first.empty() ? -1.0 : median(first));
    return 0;
}
