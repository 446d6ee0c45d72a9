#include "export/copy_recommended.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "export/output_layout.h"
#include "export/photo_copy.h"
#include "export/report.h"
#include "analysis/ai_pick.h"
#include "analysis/photo_pairs.h"
#include "analysis/vocabulary.h"
#include "export/root_lock.h"
#include "export/sidecar.h"
#include "input/extension.h"
#include "metadata/culling_marks.h"
#include "metadata/xmp_packet.h"

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

// Creates `folder` with any missing parent; an existing folder (or a link to
// one) is simply used.
void make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) return;
    std::error_code probe;
    const std::string reason = fs::exists(folder, probe) && !fs::is_directory(folder, probe)
                                   ? std::string("a file of that name is in the way")
                                   : ec.message();
    throw std::runtime_error("Cannot create folder '" + folder.string() + "': " + reason);
}

bool source_exists(const fs::path& source) {
    struct stat st {};
    return ::stat(source.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR && errno != ELOOP);
}

// Each record's part in its group's review: the reviewer's pick, the AI pick
// they overruled, or neither.
class PickRoles {
public:
    PickRoles(const std::vector<analysis::PhotoResult>& results, const ExportOptions& options)
        : decisions_(options.reviewer_picks) {
        if (decisions_.empty()) return;
        for (const auto& [group, index] : analysis::group_ai_picks(results)) ai_picks_[group] = &results[index];
        for (const analysis::PhotoResult& r : results)
            if (!r.group_id.empty() && !analysis::is_companion(r)) frames_[r.file_path] = &r;
    }

    metadata::PickRole role(const analysis::PhotoResult& record) const {
        if (record.group_id.empty()) return metadata::PickRole::none;
        // A companion plays its RAW's part.
        if (analysis::is_companion(record)) {
            auto raw = frames_.find(analysis::companion_raw_path(record));
            return raw == frames_.end() ? metadata::PickRole::none : role(*raw->second);
        }
        auto chosen = decisions_.find(record.group_id);
        if (chosen == decisions_.end()) return metadata::PickRole::none;
        auto ai = ai_picks_.find(record.group_id);
        // A frame name may repeat inside a group (two folders): the decision
        // names the AI pick by name, so the AI pick's own record decides.
        const bool is_ai_pick = ai != ai_picks_.end() && ai->second == &record;
        if (record.file_name == chosen->second) {
            if (is_ai_pick || ai == ai_picks_.end() || ai->second->file_name != record.file_name)
                return metadata::PickRole::reviewer_pick;
            return metadata::PickRole::none;
        }
        return is_ai_pick ? metadata::PickRole::overruled_ai_pick : metadata::PickRole::none;
    }

private:
    const std::map<std::string, std::string>& decisions_;
    std::map<std::string, const analysis::PhotoResult*> ai_picks_;
    std::map<std::string, const analysis::PhotoResult*> frames_;  // grouped RAW frames by file_path
};

// A companion carries its RAW's verdict.
const history::Verdict* verdict_of(const analysis::PhotoResult& record, const ExportOptions& options) {
    const std::string raw = analysis::companion_raw_path(record);
    auto it = options.verdicts.find(raw.empty() ? record.file_path : raw);
    return it == options.verdicts.end() || it->second.empty() ? nullptr : &it->second;
}

// The folder of a record's copy, relative to the output root.
fs::path folder_for(const analysis::PhotoResult& record, const ExportOptions& options, const PickRoles& roles) {
    if (!options.by_verdict) return destination_folder(record);
    const history::Verdict* verdict = verdict_of(record, options);
    const auto category_only = [](std::string_view category) {
        return fs::path(std::string(category_folder(category)));
    };
    if (verdict && verdict->flag == history::Flag::reject) return category_only(analysis::category::REJECTS);
    if (verdict && verdict->flag == history::Flag::pick) return category_only(analysis::category::TOP_PICKS);
    switch (roles.role(record)) {
    case metadata::PickRole::reviewer_pick: return category_only(analysis::category::TOP_PICKS);
    case metadata::PickRole::overruled_ai_pick: return category_only(analysis::category::ALTERNATES);
    case metadata::PickRole::none: break;
    }
    return destination_folder(record);
}

// A verdict in the terms of the XMP.
metadata::ReviewerMarks reviewer_marks(const history::Verdict& verdict) {
    metadata::ReviewerMarks marks;
    marks.stars = verdict.stars;
    marks.label = history::label_text(verdict.label);
    marks.picked = verdict.flag == history::Flag::pick;
    marks.rejected = verdict.flag == history::Flag::reject;
    return marks;
}

// What the export does with each copy's metadata.
class MetadataWriter {
public:
    MetadataWriter(const ExportOptions& options, const PickRoles& roles)
        : mode_(options.xmp), options_(options), roles_(roles) {}

    // The bytes the copy of `record` should hold instead of its source's, when
    // its packet goes inside; no value for a plain copy. A file Exiv2 cannot
    // rewrite (damaged, or not what its name says) gets a sidecar instead.
    std::optional<std::string> embedded_copy(const analysis::PhotoResult& record, const fs::path& source) {
        if (mode_ != XmpMode::embed || !embeddable(record.file_name)) return std::nullopt;
        std::string bytes;
        if (!read_file(source, bytes)) return std::nullopt;
        try {
            return metadata::embed_in_image(bytes, fields(record));
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }

    // Writes the sidecar of a copy that does not hold its packet (put in
    // place with its batch).
    void write_sidecar_for(const analysis::PhotoResult& record, const fs::path& copy, ExportOutcome& out) {
        if (mode_ == XmpMode::none) return;
        const fs::path sidecar = names_.claim(copy);
        if (std::optional<SidecarWrite> now = batch_.add(sidecar, metadata::sidecar_text(fields(record))))
            count(sidecar, *now, out);
        if (batch_.waiting() >= BATCH_SIZE) finish(out);
    }

    // Puts the waiting sidecars in place.
    void finish(ExportOutcome& out) {
        for (const auto& [sidecar, result] : batch_.flush()) count(sidecar, result, out);
    }

private:
    static bool embeddable(const std::string& file_name) {
        const std::string ext = input::lower_extension(file_name);
        return ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff" || ext == ".png" ||
               ext == ".webp";
    }

    // Whole file into `bytes`; false when it cannot be read (the copy then
    // reports the reason).
    static bool read_file(const fs::path& path, std::string& bytes) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }

    metadata::XmpFields fields(const analysis::PhotoResult& record) const {
        const history::Verdict* verdict = verdict_of(record, options_);
        if (!verdict) return metadata::culling_fields(record, roles_.role(record));
        const metadata::ReviewerMarks marks = reviewer_marks(*verdict);
        return metadata::culling_fields(record, roles_.role(record), &marks);
    }

    static void count(const fs::path& sidecar, const SidecarWrite& w, ExportOutcome& out) {
        if (w.result == SidecarResult::written) ++out.sidecars_written;
        if (w.result == SidecarResult::name_taken) out.sidecars_not_written.push_back({sidecar, w.reason});
    }

    // Open temporary files at most, well below any descriptor limit.
    static constexpr std::size_t BATCH_SIZE = 64;

    XmpMode mode_;
    const ExportOptions& options_;
    const PickRoles& roles_;
    SidecarNames names_;
    SidecarBatch batch_;
};

}  // namespace

ExportOutcome export_photos(const std::vector<analysis::PhotoResult>& results, const fs::path& output_root,
                            const ExportOptions& options) {
    make_folder(output_root);
    std::lock_guard turn(output_root_lock(output_root));

    for (const CategoryFolder& c : CATEGORY_FOLDERS) make_folder(output_root / c.folder);

    ExportOutcome out;
    const PickRoles roles(results, options);
    MetadataWriter metadata(options, roles);
    for (const analysis::PhotoResult& record : results) {
        const fs::path source(record.file_path);
        // A photo moved or deleted since the scan needs no folder of its own.
        if (!source_exists(source)) {
            ++out.missing;
            out.missing_sources.push_back(record.file_path);
            continue;
        }
        const fs::path folder = output_root / folder_for(record, options, roles);
        make_folder(folder);
        const std::optional<std::string> embedded = metadata.embedded_copy(record, source);
        const PhotoCopy copy =
            copy_photo(source, folder, source.filename().string(), embedded ? &*embedded : nullptr);
        switch (copy.result) {
        case PhotoCopyResult::source_missing:
            ++out.missing;
            out.missing_sources.push_back(record.file_path);
            continue;
        case PhotoCopyResult::copied:
            ++out.copied;
            if (copy.renamed) out.renamed.push_back({record.file_path, copy.path});
            break;
        case PhotoCopyResult::already_there:
            ++out.already_there;
            break;
        }
        if (copy.holds_content) {
            if (copy.result == PhotoCopyResult::copied) ++out.packets_embedded;
        } else {
            metadata.write_sidecar_for(record, copy.path, out);
        }
    }

    metadata.finish(out);

    out.report = output_root / REPORT_FILE_NAME;
    write_report(out.report, results);
    return out;
}

fs::path copy_recommended(const std::vector<analysis::PhotoResult>& results, const fs::path& output_root) {
    return export_photos(results, output_root, ExportOptions{}).report;
}

}  // namespace cull::exporting
