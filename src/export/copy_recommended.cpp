#include "export/copy_recommended.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "export/file_copy.h"
#include "export/output_layout.h"
#include "export/output_manifest.h"
#include "export/photo_copy.h"
#include "export/report.h"
#include "export/reviewer_work.h"
#include "export/root_lock.h"
#include "export/same_pixels.h"
#include "export/sidecar.h"
#include "input/extension.h"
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

bool embeddable(const std::string& file_name) {
    const std::string ext = input::lower_extension(file_name);
    return ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff" || ext == ".png" || ext == ".webp";
}

// Whole file into `bytes`; false when it cannot be read.
bool read_file(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool exists_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The fields in one text, for the manifest's fingerprint of a packet.
std::string fields_key(const metadata::XmpFields& f) {
    std::string key = std::to_string(f.rating) + '\x1f' + f.label + '\x1f';
    for (const std::string& k : f.keywords) key += k + '\x1e';
    key += '\x1f';
    for (const auto& [name, value] : f.properties) key += name + '=' + value + '\x1e';
    key += '\x1f';
    key += f.pick_label ? std::to_string(*f.pick_label) : "-";
    return key;
}

// Far more than any shoot holds of one name.
constexpr unsigned MAX_NUMBER = 100000;

// A photo's copy as this export leaves it.
struct CopyState {
    fs::path path;                // absolute
    bool ours = false;            // the manifest lists it as this photo's copy
    ManifestEntry entry;          // when ours: its state, as it is to be recorded
    bool holds_packet = false;    // it holds a packet (ours, or one made now)
};

// One export: each photo's copy put in its folder or brought up to date,
// then its packet and its sidecar.
class Exporter {
public:
    Exporter(const fs::path& root, const ExportOptions& options, const ReviewerWork& work, OutputManifest& manifest,
             ExportOutcome& out)
        : root_(root), mode_(options.xmp), work_(work), manifest_(manifest), out_(out) {}

    void export_one(const analysis::PhotoResult& record) {
        const fs::path source(record.file_path);
        // A photo moved or deleted since the scan needs no folder of its own.
        if (!source_exists(source)) {
            missing(record);
            return;
        }
        const fs::path rel_folder = work_.folder_for(record);
        make_folder(root_ / rel_folder);
        std::optional<CopyState> copy = place(record, source, rel_folder);
        if (!copy) {
            missing(record);
            return;
        }
        bring_metadata_up_to_date(record, source, *copy);
    }

    // Puts the waiting sidecars in place.
    void finish() {
        for (const auto& [sidecar, result] : batch_.flush()) count(sidecar, result);
    }

private:
    void missing(const analysis::PhotoResult& record) {
        ++out_.missing;
        out_.missing_sources.push_back(record.file_path);
    }

    void note(const fs::path& file, std::string reason) { out_.not_up_to_date.push_back({file, std::move(reason)}); }

    fs::path rel(const fs::path& path) const { return path.lexically_relative(root_); }

    // The photo's copy in `rel_folder`: the one already there, an earlier one
    // moved there, or a new one; no value when the photo vanished meanwhile.
    std::optional<CopyState> place(const analysis::PhotoResult& record, const fs::path& source,
                                   const fs::path& rel_folder) {
        const std::optional<FileIdentity> source_id = regular_file_identity(source, true);
        const std::string name = source.filename().string();
        std::vector<ManifestEntry> earlier;
        if (source_id) earlier = manifest_.copies_of(record.file_path);
        // Earlier copies of this photo as it still is; one of the photo as it
        // was before it changed is another picture, and stays as it is.
        std::erase_if(earlier, [&](const ManifestEntry& e) { return e.source_id != *source_id; });

        for (const ManifestEntry& e : earlier) {
            if (e.copy.parent_path() != rel_folder) continue;
            const fs::path at = root_ / e.copy;
            const std::optional<FileIdentity> id = regular_file_identity(at);
            if (!id) continue;
            // A packet copy an editor has written to is still the photo's.
            if (*id == e.copy_id || e.packet || holds_same_bytes(at, source)) {
                ++out_.already_there;
                CopyState c{at, true, e, e.packet};
                if (!e.packet) c.entry.copy_id = *id;
                return c;
            }
        }
        for (const ManifestEntry& e : earlier) {
            if (e.copy.parent_path() == rel_folder) continue;
            if (std::optional<CopyState> c = move_earlier(record, source, e, rel_folder, name)) return c;
        }

        const std::optional<std::string> embedded = embedded_copy(record, source);
        ManifestEntry fresh;
        fresh.source = record.file_path;
        if (source_id) fresh.source_id = *source_id;
        fresh.packet = embedded.has_value();
        if (embedded) fresh.packet_fields = OutputManifest::fingerprint(fields_key(fields(record)));
        const BeforePlace note_down = [&](const fs::path& destination, const fs::path& temp) {
            if (!source_id) return;
            fresh.copy = rel(destination);
            fresh.copy_id = regular_file_identity(temp).value_or(FileIdentity{});
            manifest_.record(fresh);
        };
        const PhotoCopy copy =
            copy_photo(source, root_ / rel_folder, name, embedded ? &*embedded : nullptr, note_down);
        switch (copy.result) {
        case PhotoCopyResult::source_missing:
            return std::nullopt;
        case PhotoCopyResult::copied:
            ++out_.copied;
            if (copy.renamed) out_.renamed.push_back({record.file_path, copy.path});
            if (copy.holds_content) ++out_.packets_embedded;
            return CopyState{copy.path, source_id.has_value(), fresh, copy.holds_content};
        case PhotoCopyResult::already_there:
            break;
        }
        ++out_.already_there;
        CopyState c{copy.path, false, {}, copy.holds_content};
        // Ours, but under a changed photo's old times (a backup tool touched it):
        // the bytes say it is the photo's copy still.
        const ManifestEntry* e = manifest_.entry_at(rel(copy.path));
        if (e && source_id && e->source == record.file_path) {
            c.ours = true;
            c.entry = *e;
            c.entry.source_id = *source_id;
            c.entry.copy_id = regular_file_identity(copy.path).value_or(e->copy_id);
            c.holds_packet = e->packet;
        }
        return c;
    }

    // Moves the earlier copy `e` into `rel_folder` when it still holds the
    // photo as the export left it: a plain copy byte for byte, a copy with
    // a packet untouched since. No value when it was not moved.
    std::optional<CopyState> move_earlier(const analysis::PhotoResult& record, const fs::path& source,
                                          const ManifestEntry& e, const fs::path& rel_folder, const std::string& name) {
        const fs::path from = root_ / e.copy;
        const std::optional<FileIdentity> id = regular_file_identity(from);
        if (!id) return std::nullopt;
        const bool intact = e.packet ? *id == e.copy_id : holds_same_bytes(from, source);
        if (!intact) {
            note(from, "changed since it was copied: left where it is, and the photo copied anew");
            return std::nullopt;
        }
        for (unsigned n = 1; n <= MAX_NUMBER; ++n) {
            const fs::path to = root_ / rel_folder / numbered_name(name, n);
            if (exists_no_follow(to)) {
                // The photo is there already (a copy of its own, or the user's).
                if (!e.packet && holds_same_bytes(to, source)) {
                    ++out_.already_there;
                    const ManifestEntry* there = manifest_.entry_at(rel(to));
                    if (there && there->source == record.file_path) return CopyState{to, true, *there, there->packet};
                    return CopyState{to, false, {}, false};
                }
                continue;
            }
            ManifestEntry moved = e;
            moved.copy = rel(to);
            manifest_.record(moved, e.copy);
            if (!rename_without_replacing(from, to)) {
                manifest_.record(e, moved.copy);  // taken meanwhile: still where it was
                continue;
            }
            ++out_.moved;
            if (n > 1) out_.renamed.push_back({record.file_path, to});
            return CopyState{to, true, moved, moved.packet};
        }
        return std::nullopt;
    }

    // The bytes a new copy of `record` should hold instead of its source's,
    // when its packet goes inside; no value for a plain copy. A file Exiv2
    // cannot rewrite (damaged, or not what its name says) gets a sidecar instead.
    std::optional<std::string> embedded_copy(const analysis::PhotoResult& record, const fs::path& source) const {
        if (mode_ != XmpMode::embed || !embeddable(record.file_name)) return std::nullopt;
        std::string bytes;
        if (!read_file(source, bytes)) return std::nullopt;
        try {
            return metadata::embed_in_image(bytes, fields(record));
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }

    metadata::XmpFields fields(const analysis::PhotoResult& record) const { return work_.fields(record); }

    void bring_metadata_up_to_date(const analysis::PhotoResult& record, const fs::path& source, CopyState& c) {
        const ManifestEntry before = c.entry;
        // Without XMP the reviewer's work may not even have been read: what
        // is there stays as it is.
        if (mode_ != XmpMode::none) {
            const metadata::XmpFields f = fields(record);
            const std::uint64_t key = OutputManifest::fingerprint(fields_key(f));
            if (c.ours && c.entry.packet) {
                const std::optional<FileIdentity> id = regular_file_identity(c.path);
                if (key != c.entry.packet_fields || !id || *id != c.entry.copy_id) rewrite_packet(source, c, f, key, true);
            } else if (c.ours && mode_ == XmpMode::embed && embeddable(record.file_name)) {
                rewrite_packet(source, c, f, key, false);
            }
            const bool wants_sidecar =
                mode_ == XmpMode::sidecar || !c.holds_packet || (c.ours && !c.entry.sidecar.empty());
            if (wants_sidecar) bring_sidecar_up_to_date(c, f);
        }
        if (c.ours && (!(c.entry == before) || !manifest_.entry_at(c.entry.copy))) manifest_.record(c.entry);
        if (batch_.waiting() >= BATCH_SIZE) finish();
    }

    // Rewrites our own copy with the packet of `f`: an update of the packet
    // it holds, or the first one. Built beside it, its pixels checked against
    // the copy's, then renamed over it. A copy untouched since it was made is
    // built anew from the photo, as a first export would build it (TIFF
    // layouts differ otherwise); one an editor has written to is updated in
    // place, keeping the editor's properties.
    void rewrite_packet(const fs::path& source, CopyState& c, const metadata::XmpFields& f, std::uint64_t key,
                        bool update) {
        std::string bytes;
        if (!read_file(c.path, bytes)) {
            note(c.path, "cannot be read: its XMP was not brought up to date");
            return;
        }
        const bool untouched = regular_file_identity(c.path) == std::optional<FileIdentity>(c.entry.copy_id);
        std::string photo;
        if (update && untouched && !read_file(source, photo)) {
            note(c.path, "its photo cannot be read: its XMP was not brought up to date");
            return;
        }
        std::string content;
        try {
            if (!update) content = metadata::embed_in_image(bytes, f);
            else if (untouched) content = metadata::embed_in_image(photo, f);
            else content = metadata::update_in_image(bytes, f);
        } catch (const std::runtime_error& e) {
            // A copy Exiv2 cannot rewrite gets a sidecar instead, as a new one would.
            if (update) note(c.path, std::string("its XMP could not be rewritten: ") + e.what());
            return;
        }
        ManifestEntry next = c.entry;
        next.packet = true;
        next.packet_fields = key;
        if (content != bytes) {
            std::unique_ptr<TempFile> temp = build_copy(source, c.path, &content);
            if (!temp) return;
            if (!same_pixels(c.path, temp->path())) {
                note(c.path, "rewriting its XMP would change its pixels: left as it is");
                return;
            }
            next.copy_id = regular_file_identity(temp->path()).value_or(FileIdentity{});
            manifest_.record(next);
            if (::rename(temp->path().c_str(), c.path.c_str()) != 0)
                throw std::runtime_error("Cannot rewrite '" + c.path.string() + "': " + std::strerror(errno));
            temp->release();
            ++(update ? out_.packets_updated : out_.packets_embedded);
        } else if (std::optional<FileIdentity> id = regular_file_identity(c.path)) {
            next.copy_id = *id;
        }
        c.entry = next;
        c.holds_packet = true;
    }

    void bring_sidecar_up_to_date(CopyState& c, const metadata::XmpFields& f) {
        const fs::path sidecar = names_.claim(c.path);
        const fs::path sidecar_rel = rel(sidecar);
        // A moved copy's sidecar follows it, when its new name is free and it
        // still is a sidecar.
        if (c.ours && !c.entry.sidecar.empty() && c.entry.sidecar != sidecar_rel &&
            exists_no_follow(root_ / c.entry.sidecar) && !exists_no_follow(sidecar)) {
            std::string old_text;
            const fs::path old = root_ / c.entry.sidecar;
            if (!regular_file_identity(old) || !read_file(old, old_text) || !metadata::is_xmp_packet(old_text)) {
                not_written(old, "the file of that name is not an XMP packet: left as it is");
                return;
            }
            ManifestEntry next = c.entry;
            next.sidecar = sidecar_rel;
            manifest_.record(next);
            if (rename_without_replacing(root_ / c.entry.sidecar, sidecar)) c.entry = next;
            else manifest_.record(c.entry);
        }
        const std::string text = metadata::sidecar_text(f);
        if (manifest_.owns_sidecar(sidecar_rel) && exists_no_follow(sidecar)) {
            if (c.ours) c.entry.sidecar = sidecar_rel;
            std::string existing;
            struct stat st {};
            if (::lstat(sidecar.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !read_file(sidecar, existing)) {
                not_written(sidecar, "something that is not a sidecar is in the way");
                return;
            }
            if (existing == text) return;
            std::string updated;
            try {
                updated = metadata::update_sidecar_text(existing, f);
            } catch (const std::runtime_error&) {
                not_written(sidecar, "the file of that name is not an XMP packet: left as it is");
                return;
            }
            if (updated != existing) batch_.replace(sidecar, updated);
            return;
        }
        if (std::optional<SidecarWrite> now = batch_.add(sidecar, text)) {
            count(sidecar, *now);
            return;
        }
        // Noted down before it is put in place (at the batch's flush).
        if (c.ours) c.entry.sidecar = sidecar_rel;
        else manifest_.record_sidecar(sidecar_rel);
    }

    void not_written(const fs::path& sidecar, std::string reason) {
        out_.sidecars_not_written.push_back({sidecar, reason});
        note(sidecar, std::move(reason));
    }

    void count(const fs::path& sidecar, const SidecarWrite& w) {
        switch (w.result) {
        case SidecarResult::written: ++out_.sidecars_written; break;
        case SidecarResult::updated: ++out_.sidecars_updated; break;
        case SidecarResult::name_taken: not_written(sidecar, w.reason); break;
        case SidecarResult::already_there: break;
        }
    }

    // Open temporary files at most, well below any descriptor limit.
    static constexpr std::size_t BATCH_SIZE = 64;

    fs::path root_;
    XmpMode mode_;
    const ReviewerWork& work_;
    OutputManifest& manifest_;
    ExportOutcome& out_;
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
    OutputManifest manifest = OutputManifest::load(output_root);
    out.manifest_problem = manifest.problem();
    const ReviewerWork work(results, options);
    Exporter exporter(output_root, options, work, manifest, out);
    std::size_t done = 0;
    for (const analysis::PhotoResult& record : results) {
        exporter.export_one(record);
        if (options.progress) options.progress(++done);
    }
    exporter.finish();
    manifest.save();

    out.report = output_root / REPORT_FILE_NAME;
    write_report(out.report, results);
    return out;
}

fs::path copy_recommended(const std::vector<analysis::PhotoResult>& results, const fs::path& output_root) {
    return export_photos(results, output_root, ExportOptions{}).report;
}

}  // namespace cull::exporting
