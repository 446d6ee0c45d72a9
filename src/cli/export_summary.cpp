#include "cli/export_summary.h"

#include "cli/terminal_text.h"

namespace cull::cli {

bool print_export_summary(std::ostream& out, std::ostream& err, std::size_t photos, std::size_t from_cache,
                          std::size_t reviewer_picks, const exporting::ExportOutcome& outcome,
                          const std::filesystem::path& root, std::size_t verdicts) {
    out << "Photos: " << photos << "\n"
        << "From cache: " << from_cache << "\n"
        << "Copied: " << outcome.copied << "\n"
        << "Already there: " << outcome.already_there << "\n";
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
    if (outcome.packets_embedded > 0) out << "XMP embedded: " << outcome.packets_embedded << "\n";
    if (!outcome.sidecars_not_written.empty()) {
        out << "Sidecars not written: " << outcome.sidecars_not_written.size() << "\n";
        for (const exporting::SkippedSidecar& s : outcome.sidecars_not_written)
            out << "  " << terminal_safe(s.sidecar.string()) << ": " << s.reason << "\n";
    }
    out << "Output: " << terminal_safe(root.string()) << "\n"
        << "Report: " << terminal_safe(outcome.report.string()) << "\n";

    bool complete = true;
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
    return complete;
}

}  // namespace cull::cli
