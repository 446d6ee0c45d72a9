#pragma once
// What `brevant-cull export` says when the export has run: the counts on
// standard output, and every photo or sidecar that did not reach its own
// place named on standard error, so nothing is left out in silence.
#include <cstddef>
#include <filesystem>
#include <ostream>

#include "export/copy_recommended.h"

namespace cull::cli {

// Prints the summary (the verdicts' count only when some photo has one):
// what was copied, moved and left, the sidecars and packets written and
// updated, and every file not brought up to date with its reason. A damaged
// manifest is said on `err`. Returns false when a photo was not copied (it
// no longer exists), a sidecar was not written or an earlier file could not
// be brought up to date: the run is then incomplete.
bool print_export_summary(std::ostream& out, std::ostream& err, std::size_t photos, std::size_t from_cache,
                          std::size_t reviewer_picks, const exporting::ExportOutcome& outcome,
                          const std::filesystem::path& root, std::size_t verdicts = 0);

}  // namespace cull::cli
