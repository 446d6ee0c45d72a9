/*
 * Reads the --pairs value by exact text and counts pairs for the summary through their companion
 * records, one for each pair.
 */
#include "cli/pairs_option.h"

#include "analysis/photo_pairs.h"
#include "cli/terminal_text.h"

namespace cull::cli {

std::optional<bool> parse_pairs_option(std::string_view verb, const std::string& value,
                                       std::ostream& err) {
    if (value == "together") return true;
    if (value == "separate") return false;
    err << "brevant-cull " << verb << ": --pairs takes together or separate, not '"
        << terminal_safe(value) << "'\n";
    return std::nullopt;
}

void print_pairs_line(const std::vector<analysis::PhotoResult>& results, std::ostream& out) {
    std::size_t pairs = 0;
    for (const auto& r : results)
        if (analysis::is_companion(r)) ++pairs;
    if (pairs == 0) return;
    // Each companion stands for itself and its RAW file, so 3 companions are reported as 6 files.
    out << "Pairs: " << pairs << " RAW+JPEG (" << 2 * pairs << " files)\n";
}

}  // namespace cull::cli
