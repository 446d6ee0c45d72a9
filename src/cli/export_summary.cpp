/*
 * Writes the closing account of an export in two passes over one outcome. The first sends the
 * counts and the lists of affected files to `out`; the second sends a line for each kind of
 * trouble to `err` and turns the troubles that make a run incomplete into the returned flag. The
 * number of stale files is worked out once, between the sidecar list and the final paths, and
 * serves both passes, so the two streams agree. File paths go through terminal_safe before they
 * are printed.
 */
#include "cli/export_summary.h"

#include <algorithm>

#include "cli/terminal_text.h"

namespace cull::cli {

bool print_export_summary(std::ostream& out, std::ostream& err, std::size_t photos, std::size_t from_cache,
                          std::size_t reviewer_picks, const exporting::ExportOutcome& outcome,
                          const std::filesystem::path& root, std::size_t verdicts) {
    out << "Photos: " << photos << "\n"
        << "From cache: " << from_cache << "\n"
        << "Copied: " << outcome.copied << "\n"
        << "Already there: " << outcome.already_there << "\n"
        << "Moved: " << outcome.moved << "\n";
    if (outcome.missing > 0) {
        out << "Not found: " << outcome.missing << "\n";
        for (const std::string& source : outcome.missing_sources) out << "  " << terminal_safe(source) << "\n";
    }
    out << "Copied under another name: " << outcome.renamed.size() << "\n";
    for (const exporting::RenamedCopy& r : outcome.renamed)
        out << "  " << terminal_safe(r.source) << " -> " << terminal_safe(r.copy.string()) << "\n";
    out << "Reviewer's picks: " << reviewer_picks << "\n";
    if (verdicts > 0) out << "Verdicts: " << verdicts << "\n";
    out << "Sidecars written: " << outcome.sidecars_written << "\n";
    if (outcome.sidecars_updated > 0) out << "Sidecars updated: " << outcome.sidecars_updated << "\n";
    if (outcome.packets_embedded > 0) out << "XMP embedded: " << outcome.packets_embedded << "\n";
    if (outcome.packets_updated > 0) out << "XMP updated: " << outcome.packets_updated << "\n";
    if (!outcome.sidecars_not_written.empty()) {
        out << "Sidecars not written: " << outcome.sidecars_not_written.size() << "\n";
        for (const exporting::SkippedSidecar& s : outcome.sidecars_not_written)
            out << "  " << terminal_safe(s.sidecar.string()) << ": " << s.reason << "\n";
    }
    // The rest of what was not brought up to date (the sidecars are above).
    std::size_t others = outcome.not_up_to_date.size() - std::min(outcome.not_up_to_date.size(),
                                                                  outcome.sidecars_not_written.size());
    // The subtraction takes each sidecar that was not written to have an entry in not_up_to_date
    // too: 5 entries with 2 such sidecars leave 3 others. The min keeps the unsigned result at 0
    // instead of wrapping round when there are more such sidecars than entries.
    if (others > 0) {
        out << "Not brought up to date: " << others << "\n";
        for (const exporting::NotUpToDate& n : outcome.not_up_to_date) {
            // Skips what the sidecar list above has already named. Paths are compared as written,
            // without asking the file system whether two spellings mean one file.
            const bool sidecar = std::any_of(outcome.sidecars_not_written.begin(), outcome.sidecars_not_written.end(),
                                             [&](const exporting::SkippedSidecar& s) { return s.sidecar == n.file; });
            if (!sidecar) out << "  " << terminal_safe(n.file.string()) << ": " << terminal_safe(n.reason) << "\n";
        }
    }
    out << "Output: " << terminal_safe(root.string()) << "\n"
        << "Report: " << terminal_safe(outcome.report.string()) << "\n";

    bool complete = true;
    // A manifest problem is only told: it leaves `complete` true, unlike the three cases below.
    if (!outcome.manifest_problem.empty())
        err << "brevant-cull export: " << terminal_safe(outcome.manifest_problem) << "\n";
    if (outcome.missing > 0) {
        err << "brevant-cull export: " << outcome.missing
            << " photo(s) no longer at their path were not copied (see the report)\n";
        complete = false;
    }
    if (!outcome.sidecars_not_written.empty()) {
        err << "brevant-cull export: " << outcome.sidecars_not_written.size()
            << " sidecar(s) not written: their names are taken\n";
        complete = false;
    }
    if (others > 0) {
        err << "brevant-cull export: " << others << " earlier file(s) not brought up to date (listed above)\n";
        complete = false;
    }
    return complete;
}

}  // namespace cull::cli
