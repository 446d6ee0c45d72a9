#pragma once
// The export: every photo of a scan copied into its category (and group)
// folder inside an output root, plus the CSV report of all records.
//
// Runs on the copy command's worker thread, or any thread; it only reads the
// records. Exports into the same output root within one process take turns.
// Sources are only read, and nothing already in the output root is ever
// replaced, except the report.
#include <filesystem>
#include <vector>

#include "analysis/photo_result.h"

namespace cull::exporting {

// Creates the output root (with any missing folder above it) and the six
// category folders, copies each record's photo into its folder unless the
// photo no longer exists or its name is already taken there (both passed over
// in silence), then writes the report with one row per record, skipped ones
// included. Returns the report's path.
//
// The first failure (a folder that cannot be created, a copy or the report
// that cannot be written) ends the call with std::runtime_error naming the
// path and the reason. Copies made before stay; a failure during the copies
// leaves an earlier report as it was, and no copy or report is ever left
// half-written under its final name.
std::filesystem::path copy_recommended(const std::vector<analysis::PhotoResult>& results,
                                       const std::filesystem::path& output_root);

}  // namespace cull::exporting
