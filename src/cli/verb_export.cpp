// `brevant-cull export FOLDER [--profile LABEL] [--output DIR] [--no-xmp | --embed-xmp]
//  [--by-verdict] [--no-cache] [--max-megapixels N] [--pairs together|separate]`
//
// Analyses a folder as the window's scan does, then copies every photo into
// the sorted output folder ("_TamselAI_Output" inside FOLDER unless DIR is
// given) with its XMP and writes the report there, as the window's copy
// command does. The reviewer's decisions are those the learning history
// holds for FOLDER, and the verdicts those the verdict journal holds for its
// photos; both are only read. With --by-verdict the copies are filed by the
// reviewer's word (see ExportOptions::by_verdict). Progress goes to standard
// error; the summary goes to standard output. An output folder given by hand
// must not be one that a later scan of FOLDER would read. A RAW+JPEG pair is
// one photo whose two files are copied together, unless --pairs separate. Ctrl-C during the
// analysis stops it at its next check, before anything is copied.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/vocabulary.h"
#include "cli/analysis_run.h"
#include "cli/data_file.h"
#include "cli/export_summary.h"
#include "cli/megapixels_option.h"
#include "cli/pairs_option.h"
#include "cli/profile_option.h"
#include "cli/terminal_text.h"
#include "cli/verbs.h"
#include "export/copy_recommended.h"
#include "export/output_root_check.h"
#include "base/data_dir.h"
#include "history/learning_files.h"
#include "review/scan_review.h"
#include "history/decision_book.h"
#include "history/verdict_journal.h"
#include "input/discovery.h"

namespace cull::cli {
namespace {

namespace fs = std::filesystem;

struct ExportArgs {
    fs::path folder;
    std::string profile{analysis::DEFAULT_PROFILE};
    std::optional<fs::path> output;
    long long max_pixels = input::DEFAULT_MAX_PIXELS;
    bool use_cache = true;
    exporting::XmpMode xmp = exporting::XmpMode::sidecar;
    bool by_verdict = false;
    bool pair_raw_jpeg = true;
};

// The verb's arguments, or no value after saying what is wrong on `err`.
std::optional<ExportArgs> parse_args(std::span<const std::string> args, std::ostream& err) {
    ExportArgs a;
    bool have_folder = false;
    bool options_done = false;  // after "--" every argument is the folder
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--max-megapixels") {
            if (i + 1 >= args.size()) {
                err << "brevant-cull export: " << arg << " needs a value\n";
                return std::nullopt;
            }
            const std::optional<long long> limit = parse_max_megapixels("export", args[++i], err);
            if (!limit) return std::nullopt;
            a.max_pixels = *limit;
        } else if (!options_done && (arg == "--profile" || arg == "--output")) {
            if (i + 1 >= args.size()) {
                err << "brevant-cull export: " << arg << " needs a value\n";
                return std::nullopt;
            }
            if (arg == "--profile") {
                a.profile = args[++i];
            } else {
                if (args[i + 1].empty()) {
                    err << "brevant-cull export: --output needs a folder name\n";
                    return std::nullopt;
                }
                a.output = fs::path(args[++i]);
            }
        } else if (!options_done && arg == "--pairs") {
            if (i + 1 >= args.size()) {
                err << "brevant-cull export: " << arg << " needs a value\n";
                return std::nullopt;
            }
            const std::optional<bool> together = parse_pairs_option("export", args[++i], err);
            if (!together) return std::nullopt;
            a.pair_raw_jpeg = *together;
        } else if (!options_done && arg == "--no-cache") {
            a.use_cache = false;
        } else if (!options_done && arg == "--by-verdict") {
            a.by_verdict = true;
        } else if (!options_done && (arg == "--no-xmp" || arg == "--embed-xmp")) {
            const auto mode = arg == "--no-xmp" ? exporting::XmpMode::none : exporting::XmpMode::embed;
            if (a.xmp != exporting::XmpMode::sidecar && a.xmp != mode) {
                err << "brevant-cull export: --no-xmp and --embed-xmp exclude each other\n";
                return std::nullopt;
            }
            a.xmp = mode;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            err << "brevant-cull export: unknown option " << terminal_safe(arg) << "\n";
            return std::nullopt;
        } else if (!have_folder) {
            a.folder = arg;
            have_folder = true;
        } else {
            err << "brevant-cull export: more than one folder given\n";
            return std::nullopt;
        }
    }
    if (!have_folder) {
        err << "brevant-cull export: no folder given\n";
        return std::nullopt;
    }
    if (!check_profile("export", a.profile, err)) return std::nullopt;
    return a;
}

}  // namespace

int run_export(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const std::optional<ExportArgs> a = parse_args(args, err);
    if (!a) return USAGE_ERROR;
    std::error_code ec;
    if (!fs::is_directory(a->folder, ec)) {
        err << "brevant-cull export: not a folder: " << terminal_safe(a->folder.string())
            << "\n";
        return 1;
    }
    const fs::path root =
        a->output ? *a->output : a->folder / std::string(input::OUTPUT_FOLDER_NAME);
    if (exporting::output_root_is_scanned(a->folder, root)) {
        err << "brevant-cull export: refusing to copy into '" << terminal_safe(root.string())
            << "': it is inside the scanned folder, so every later scan would read the copies; "
               "choose a folder outside it, or one named "
            << input::OUTPUT_FOLDER_NAME << "\n";
        return USAGE_ERROR;
    }

    // Read before the long analysis, so a history or journal that cannot be
    // read stops the run before anything is copied without the reviewer's
    // work. Without XMP and without --by-verdict neither changes the copies.
    const bool reviewer_work_counts = a->xmp != exporting::XmpMode::none || a->by_verdict;
    const char* without_them = a->by_verdict ? "" : " (--no-xmp exports without them)";
    auto decisions = std::make_shared<history::DecisionBook>();
    history::VerdictBook verdicts;
    if (reviewer_work_counts) {
        const fs::path jsonl = data_file_path(history::LEARNING_JSONL_NAME);
        if (!jsonl.empty()) *decisions = history::DecisionBook::load(jsonl);
        if (!decisions->read_error().empty()) {
            err << "brevant-cull export: cannot read the learning history: "
                << terminal_safe(decisions->read_error()) << "; nothing copied" << without_them
                << "\n";
            return 1;
        }
        const fs::path journal = data_file_path(history::VERDICT_JOURNAL_NAME);
        if (!journal.empty()) {
            std::string error;
            std::optional<history::VerdictBook> read = history::VerdictBook::read(journal, &error);
            if (!read) {
                err << "brevant-cull export: cannot read the verdict journal: " << terminal_safe(error)
                    << "; nothing copied" << without_them << "\n";
                return 1;
            }
            verdicts = std::move(*read);
        }
    }

    std::vector<analysis::PhotoResult> results;
    std::size_t cached = 0;
    {
        // Ended before the copying: Ctrl-C there ends the process, and every
        // copy is in place whole or not at all.
        AnalysisRun run("export", err, a->use_cache);
        analysis::AnalyzeOptions options;
        options.max_pixels = a->max_pixels;
        options.pair_raw_jpeg = a->pair_raw_jpeg;
        std::optional<std::vector<analysis::PhotoResult>> analysed =
            run.analyze(a->folder, a->profile, options);
        if (!analysed) return run.status();
        results = std::move(*analysed);
        cached = run.cached();
    }
    if (results.empty()) {
        err << "brevant-cull export: no photos found below " << terminal_safe(a->folder.string())
            << "; nothing copied\n";
        return 1;
    }

    err << "Copying " << results.size() << " photos into " << terminal_safe(root.string()) << "\n";
    // The scan as the window reviews it: its groups, and the decisions of the
    // history matched to them.
    std::vector<review::PhotoRef> refs;
    refs.reserve(results.size());
    for (const analysis::PhotoResult& r : results) refs.push_back(std::make_shared<const analysis::PhotoResult>(r));
    review::ScanReview scan;
    scan.install(review::ScanReview::prepare(std::move(refs), a->folder, a->profile, std::move(decisions),
                                             &verdicts));
    exporting::ExportOptions export_options;
    export_options.xmp = a->xmp;
    export_options.reviewer_picks = scan.reviewer_picks();
    export_options.verdicts = scan.verdict_map();
    export_options.by_verdict = a->by_verdict;
    exporting::ExportOutcome outcome;
    try {
        outcome = exporting::export_photos(results, root, export_options);
    } catch (const std::exception& e) {
        err << "brevant-cull export: copy failed: " << terminal_safe(e.what()) << "\n";
        return 1;
    }
    const bool complete = print_export_summary(out, err, results.size(), cached,
                                               export_options.reviewer_picks.size(), outcome, root,
                                               export_options.verdicts.size());
    print_pairs_line(results, out);
    out.flush();
    return out && complete ? 0 : 1;
}

}  // namespace cull::cli
