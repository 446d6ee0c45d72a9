#pragma once
// What the reviewer's work means for each photo's copy in an export: the
// folder it is filed in and the XMP fields it carries (its category's marks,
// its part in its group's review, its verdict). A RAW+JPEG companion plays
// its RAW's part.
//
// Built once per export from the records and the options, which must
// outlive it; read-only afterwards, so any thread.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/photo_result.h"
#include "export/copy_recommended.h"
#include "metadata/culling_marks.h"
#include "metadata/xmp_packet.h"

namespace cull::exporting {

class ReviewerWork {
public:
    ReviewerWork(const std::vector<analysis::PhotoResult>& results, const ExportOptions& options);

    // The folder of a record's copy, relative to the output root.
    std::filesystem::path folder_for(const analysis::PhotoResult& record) const;
    // The XMP fields of a record's copy.
    metadata::XmpFields fields(const analysis::PhotoResult& record) const;

private:
    metadata::PickRole role(const analysis::PhotoResult& record) const;
    const history::Verdict* verdict_of(const analysis::PhotoResult& record) const;

    const ExportOptions& options_;
    std::map<std::string, const analysis::PhotoResult*> ai_picks_;
    std::map<std::string, const analysis::PhotoResult*> frames_;  // grouped RAW frames by file_path
};

}  // namespace cull::exporting
