// `brevant-cull analyze FOLDER [--profile LABEL] [--report FILE.csv] [--jobs N] [--no-cache]
//  [--max-megapixels N] [--pairs together|separate]`
//
// Analyses a folder as the window's scan does, shows progress on standard
// error, prints the category counts, the number of groups and of RAW+JPEG
// pairs (when there are any; --pairs separate analyses every file as a photo
// of its own), and writes the
// CSV report on request. Ctrl-C stops the analysis at its next check.
// `--report -` writes the report to standard output as the analysis goes:
// the header, then each row as soon as its record is final, so the bytes
// are those of the file report; the summary then goes to standard error.
// A stop leaves whole rows only, the first of the list. A report path is
// checked before the analysis starts: it must not be one of the photos or
// anything but a regular file.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/vocabulary.h"
#include "cli/analysis_run.h"
#include "cli/megapixels_option.h"
#include "cli/pairs_option.h"
#include "cli/profile_option.h"
#include "cli/progress_display.h"
#include "cli/terminal_text.h"
#include "cli/verbs.h"
#include "export/report.h"
#include "export/report_destination.h"
#include "input/discovery.h"

namespace cull::cli {
namespace {

namespace fs = std::filesystem;

struct AnalyzeArgs {
    fs::path folder;
    std::string profile{analysis::DEFAULT_PROFILE};
    std::optional<fs::path> report;
    int jobs = 0;
    long long max_pixels = input::DEFAULT_MAX_PIXELS;
    bool use_cache = true;
    bool pair_raw_jpeg = true;
    bool report_to_stdout() const { return report && *report == "-"; }
};

// Parses the verb's arguments; on a mistake writes what is wrong to `err`
// and returns no value.
std::optional<AnalyzeArgs> parse_args(std::span<const std::string> args, std::ostream& err) {
    AnalyzeArgs a;
    bool have_folder = false;
    bool options_done = false;  // after "--" every argument is the folder
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                err << "brevant-cull analyze: " << terminal_safe(arg) << " needs a value\n";
                return std::nullopt;
            }
            return args[++i];
        };
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--profile") {
            auto v = value();
            if (!v) return std::nullopt;
            a.profile = *v;
        } else if (!options_done && arg == "--report") {
            auto v = value();
            if (!v) return std::nullopt;
            if (v->empty()) {
                err << "brevant-cull analyze: --report needs a file name, or - for standard "
                       "output\n";
                return std::nullopt;
            }
            a.report = fs::path(*v);
        } else if (!options_done && arg == "--no-cache") {
            a.use_cache = false;
        } else if (!options_done && arg == "--jobs") {
            auto v = value();
            if (!v) return std::nullopt;
            std::size_t used = 0;
            int jobs = -1;
            try {
                jobs = std::stoi(*v, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != v->size() || jobs < 0 || jobs > 1024) {
                err << "brevant-cull analyze: --jobs needs a whole number from 0 (all cores) to "
                       "1024, not '"
                    << terminal_safe(*v) << "'\n";
                return std::nullopt;
            }
            a.jobs = jobs;
        } else if (!options_done && arg == "--max-megapixels") {
            auto v = value();
            if (!v) return std::nullopt;
            const std::optional<long long> limit = parse_max_megapixels("analyze", *v, err);
            if (!limit) return std::nullopt;
            a.max_pixels = *limit;
        } else if (!options_done && arg == "--pairs") {
            auto v = value();
            if (!v) return std::nullopt;
            const std::optional<bool> together = parse_pairs_option("analyze", *v, err);
            if (!together) return std::nullopt;
            a.pair_raw_jpeg = *together;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            err << "brevant-cull analyze: unknown option '" << terminal_safe(arg) << "'\n";
            return std::nullopt;
        } else if (!have_folder) {
            a.folder = arg;
            have_folder = true;
        } else {
            err << "brevant-cull analyze: expected one FOLDER, got another: '"
                << terminal_safe(arg) << "'\n";
            return std::nullopt;
        }
    }
    if (!have_folder) {
        err << "brevant-cull analyze: no FOLDER given\n";
        return std::nullopt;
    }
    if (!check_profile("analyze", a.profile, err)) return std::nullopt;
    return a;
}

void print_summary(const std::vector<analysis::PhotoResult>& results, std::size_t cached,
                   std::ostream& out) {
    std::map<std::string, int> counts;
    std::set<std::string> groups;
    for (const auto& r : results) {
        ++counts[r.category];
        if (!r.group_id.empty()) groups.insert(r.group_id);
    }
    out << "Photos: " << results.size() << "\n";
    print_pairs_line(results, out);
    for (const auto& [label, rank] : analysis::CATEGORY_ORDER) {
        (void)rank;
        const auto it = counts.find(std::string(label));
        out << label << ": " << (it == counts.end() ? 0 : it->second) << "\n";
    }
    out << "Groups: " << groups.size() << "\n";
    out << "From cache: " << cached << "\n";
}

// The file a --report path will replace, checked: not one of `photos`, and
// nothing but a regular file. On a refusal says why on `err` and returns no
// value.
std::optional<fs::path> checked_report_destination(const fs::path& requested,
                                                   const std::vector<fs::path>& photos,
                                                   std::ostream& err) {
    try {
        const fs::path destination = exporting::report_destination(requested);
        const fs::path photo = exporting::same_file_among(destination, photos);
        if (!photo.empty()) {
            err << "brevant-cull analyze: refusing to write the report to '"
                << terminal_safe(requested.string()) << "': it is the photo '"
                << terminal_safe(photo.string()) << "' of the scanned folder\n";
            return std::nullopt;
        }
        return destination;
    } catch (const exporting::ReportPathError& e) {
        err << "brevant-cull analyze: " << terminal_safe(e.what()) << "\n";
        return std::nullopt;
    }
}

}  // namespace

int run_analyze(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const std::optional<AnalyzeArgs> a = parse_args(args, err);
    if (!a) return USAGE_ERROR;
    std::error_code ec;
    if (!fs::is_directory(a->folder, ec)) {
        err << "brevant-cull analyze: not a folder: " << terminal_safe(a->folder.string())
            << "\n";
        return 1;
    }
    // Checked now rather than after a long analysis.
    if (a->report && !a->report_to_stdout() &&
        !checked_report_destination(*a->report, input::find_images(a->folder), err)) {
        return USAGE_ERROR;
    }

    // Kept to the end: a Ctrl-C after the analysis lets the report be written.
    AnalysisRun run("analyze", err, a->use_cache);
    analysis::AnalyzeOptions options;
    options.jobs = a->jobs;
    options.max_pixels = a->max_pixels;
    options.pair_raw_jpeg = a->pair_raw_jpeg;
    bool header_written = false;
    if (a->report_to_stdout()) {
        // One write per stretch, flushed at once: a reader sees whole rows
        // as soon as they are final, and a stop never cuts one.
        options.settled = [&out, &header_written](const analysis::SettledStretch& stretch) {
            if (stretch.records.empty()) return;  // only a slow file named: no rows
            std::string text = header_written ? std::string() : exporting::report_header();
            header_written = true;
            for (const analysis::PhotoResult& r : stretch.records) text += exporting::report_row(r);
            out << text;
            out.flush();
        };
    }
    const std::optional<std::vector<analysis::PhotoResult>> analysed =
        run.analyze(a->folder, a->profile, options);
    if (!analysed) return run.status();
    const std::vector<analysis::PhotoResult>& results = *analysed;

    // With the report on standard output, the summary is for the person
    // watching and goes with the progress.
    std::ostream& summary = a->report_to_stdout() ? err : out;
    print_summary(results, run.cached(), summary);
    summary << "Elapsed: " << format_duration(run.elapsed_seconds()) << "\n";
    if (a->report_to_stdout()) {
        // Every row went out as it settled; a folder without photos still
        // gets its header.
        if (!header_written) out << exporting::report_header();
    } else if (a->report) {
        // Checked again: the folder may have changed during the analysis.
        std::vector<fs::path> photos;
        for (const auto& r : results) photos.emplace_back(r.file_path);
        const std::optional<fs::path> destination =
            checked_report_destination(*a->report, photos, err);
        if (!destination) return USAGE_ERROR;
        try {
            exporting::write_report(*destination, results);
        } catch (const std::exception& e) {
            err << "brevant-cull analyze: " << terminal_safe(e.what()) << "\n";
            return 1;
        }
        summary << "Report: " << terminal_safe(a->report->string()) << "\n";
    }
    // A failed write of standard output is reported by the caller, with its cause.
    out.flush();
    return out ? 0 : 1;
}

}  // namespace cull::cli
