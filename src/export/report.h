#pragma once
// The CSV report of a scan: the 16 record fields as columns, a header row,
// CR LF rows, UTF-8 without BOM. Used by the export and by the command-line
// tool. Any thread.
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/photo_result.h"

namespace cull::exporting {

inline constexpr const char* REPORT_FILE_NAME = "TamselAI_Report.csv";

// The whole report text: the header row, then one row per record.
std::string report_text(const std::vector<analysis::PhotoResult>& results);
// Its parts, for a report written as the records come: the header row, and
// the row of one record, each with its CR LF. Joined in order they are
// report_text.
std::string report_header();
std::string report_row(const analysis::PhotoResult& record);

// Writes the report at `path`, replacing an earlier one only once the new one
// is complete (written beside it under a temporary name, then renamed).
// Throws std::runtime_error naming the path and the reason on failure.
void write_report(const std::filesystem::path& path,
                  const std::vector<analysis::PhotoResult>& results);

}  // namespace cull::exporting
