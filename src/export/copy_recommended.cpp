#include "export/copy_recommended.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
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

#include "analysis/photo_pairs.h"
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

    // The two files of a RAW+JPEG pair, in list order. Filed into one
    // folder, their copies keep one stem: editors pair files by stem, so a
    // RAW beside a stranger's JPEG of its name would be paired with that.
    void export_pair(const analysis::PhotoResult& a, const analysis::PhotoResult& b) {
        const fs::path rel_folder = work_.folder_for(a);
        if (!source_exists(a.file_path) || !source_exists(b.file_path) || work_.folder_for(b) != rel_folder) {
            export_one(a);
            export_one(b);
            return;
        }
        make_folder(root_ / rel_folder);
        std::array<Member, 2> members{member(a, rel_folder), member(b, rel_folder)};
        place_together(members, rel_folder);
        for (Member& m : members) {
            if (!m.settled) missing(*m.record);
            else bring_metadata_up_to_date(*m.record, m.source, *m.settled);
        }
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
            // Called again only when the last name was taken meanwhile: what
            // is there is not this copy.
            if (!fresh.copy.empty()) manifest_.forget(fresh.copy);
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

    // One file of a pair on its way to its copy.
    struct Member {
        const analysis::PhotoResult* record = nullptr;
        fs::path source;
        std::string name;
        std::optional<FileIdentity> source_id;
        bool wants_sidecar = false;
        // Its earlier copies of the photo as it still is, those in the
        // folder first, and the one of them to move into place once looked for.
        std::vector<ManifestEntry> earlier;
        std::optional<std::optional<ManifestEntry>> movable;
        // Earlier copies changed since, passed over for a new copy.
        std::vector<fs::path> changed;
        // The numbers of its earlier copies in the folder, tried first.
        std::vector<unsigned> numbers;
        std::optional<std::optional<std::string>> embedded;  // computed once, when needed
        // Placed during this call (new, or moved), possibly at a number the
        // other file could not take after all.
        std::optional<fs::path> placed;
        ManifestEntry entry;  // when placed: its state
        bool made_new = false;
        bool gone = false;  // the photo vanished meanwhile
        std::optional<CopyState> settled;
    };

    Member member(const analysis::PhotoResult& record, const fs::path& rel_folder) {
        Member m;
        m.record = &record;
        m.source = record.file_path;
        m.name = m.source.filename().string();
        m.source_id = regular_file_identity(m.source, true);
        m.wants_sidecar = mode_ == XmpMode::sidecar || (mode_ == XmpMode::embed && !embeddable(record.file_name));
        if (!m.source_id) return m;
        m.earlier = manifest_.copies_of(record.file_path);
        std::erase_if(m.earlier, [&](const ManifestEntry& e) {
            return e.source_id != *m.source_id || !regular_file_identity(root_ / e.copy);
        });
        // One in the folder first: it moves least (a new number at most).
        std::stable_partition(m.earlier.begin(), m.earlier.end(),
                              [&](const ManifestEntry& e) { return e.copy.parent_path() == rel_folder; });
        for (const ManifestEntry& e : m.earlier) {
            if (e.copy.parent_path() == rel_folder)
                if (std::optional<unsigned> n = name_number(e.copy.filename().string(), m.name)) m.numbers.push_back(*n);
            // Its sidecar moves with it, even where a packet is embedded now.
            if (!e.sidecar.empty() && mode_ != XmpMode::none) m.wants_sidecar = true;
        }
        return m;
    }

    // The earlier copy to move into place: the first that still holds the
    // photo as the export left it (a plain copy byte for byte, a copy with a
    // packet untouched since). Copies in other folders that changed since
    // are noted once the photo is copied anew.
    const std::optional<ManifestEntry>& movable(Member& m, const fs::path& rel_folder) {
        if (m.movable) return *m.movable;
        m.movable.emplace();
        for (const ManifestEntry& e : m.earlier) {
            const fs::path at = root_ / e.copy;
            const std::optional<FileIdentity> id = regular_file_identity(at);
            if (!id) continue;
            if (e.packet ? *id == e.copy_id : holds_same_bytes(at, m.source)) {
                *m.movable = e;
                break;
            }
            // An edited copy in its own folder is still the photo's where it is.
            if (e.copy.parent_path() != rel_folder) m.changed.push_back(at);
        }
        return *m.movable;
    }

    const std::optional<std::string>& embedded(Member& m) const {
        if (!m.embedded) m.embedded = embedded_copy(*m.record, m.source);
        return *m.embedded;
    }

    // The member's copy when the file at `at` already is one: ours (the
    // manifest says so, and it still holds the photo), or any file holding
    // the photo's bytes, or the bytes its copy would hold.
    std::optional<CopyState> copy_there(Member& m, const fs::path& at) {
        const std::optional<FileIdentity> id = regular_file_identity(at);
        if (!id || !m.source_id) return std::nullopt;
        const ManifestEntry* e = manifest_.entry_at(rel(at));
        const bool of_photo = e && e->source == m.record->file_path;
        if (of_photo && e->source_id == *m.source_id &&
            (*id == e->copy_id || e->packet || holds_same_bytes(at, m.source))) {
            CopyState c{at, true, *e, e->packet};
            if (!e->packet) c.entry.copy_id = *id;
            return c;
        }
        bool holds_content = false;
        if (const std::optional<std::string>& content = embedded(m); content && holds_same_bytes(at, m.source, &*content))
            holds_content = true;
        else if (!holds_same_bytes(at, m.source))
            return std::nullopt;
        CopyState c{at, false, {}, holds_content};
        // Ours, but under a changed photo's old times: the bytes say it is
        // the photo's copy still.
        if (of_photo) {
            c.ours = true;
            c.entry = *e;
            c.entry.source_id = *m.source_id;
            c.entry.copy_id = *id;
            c.holds_packet = e->packet;
        }
        return c;
    }

    // Gives the member the name `to`: its copy placed earlier in this call or
    // its earlier copy renamed, or a new copy placed; never over anything.
    // False when the name was taken meanwhile.
    bool put_at(Member& m, const fs::path& to) {
        if (m.placed || movable(m, rel(to.parent_path()))) {
            const ManifestEntry before = m.placed ? m.entry : **m.movable;
            const fs::path from = m.placed ? *m.placed : root_ / before.copy;
            ManifestEntry moved = before;
            moved.copy = rel(to);
            manifest_.record(moved, before.copy);
            if (!rename_without_replacing(from, to)) {
                manifest_.record(before, moved.copy);  // still where it was
                return false;
            }
            m.placed = to;
            m.entry = moved;
            return true;
        }
        const std::optional<std::string>& content = embedded(m);
        std::unique_ptr<TempFile> temp = build_copy(m.source, to, content ? &*content : nullptr);
        if (!temp) {
            m.gone = true;
            return true;
        }
        ManifestEntry fresh;
        fresh.source = m.record->file_path;
        fresh.source_id = m.source_id.value_or(FileIdentity{});
        fresh.packet = content.has_value();
        if (content) fresh.packet_fields = OutputManifest::fingerprint(fields_key(fields(*m.record)));
        fresh.copy = rel(to);
        fresh.copy_id = regular_file_identity(temp->path()).value_or(FileIdentity{});
        if (m.source_id) manifest_.record(fresh);
        const bool placed = place_without_replacing(temp->path(), to);
        temp->release();
        if (!placed) {
            if (m.source_id) manifest_.forget(fresh.copy);
            return false;
        }
        m.placed = to;
        m.entry = fresh;
        m.made_new = true;
        return true;
    }

    // Both copies in `rel_folder` under one number n ("IMG_0001 (n).CR2",
    // "IMG_0001 (n).JPG"): the first at which each name is free or already
    // holds that file's copy, and each new copy's sidecar name is free too.
    // The numbers of their earlier copies there are tried first. Sets each
    // member's `settled`, or `gone`.
    void place_together(std::array<Member, 2>& members, const fs::path& rel_folder) {
        std::vector<unsigned> earlier;
        for (const Member& m : members) earlier.insert(earlier.end(), m.numbers.begin(), m.numbers.end());
        std::sort(earlier.begin(), earlier.end());
        earlier.erase(std::unique(earlier.begin(), earlier.end()), earlier.end());
        for (unsigned n : earlier)
            if (place_at(members, rel_folder, n)) return;
        for (unsigned n = 1; n <= MAX_NUMBER; ++n)
            if (place_at(members, rel_folder, n)) return;
        throw std::runtime_error("Cannot copy '" + members[0].source.string() + "' and '" +
                                 members[1].source.string() + "' into '" + (root_ / rel_folder).string() +
                                 "': every numbered name up to " + std::to_string(MAX_NUMBER) + " is taken");
    }

    // True when both settled at number n.
    bool place_at(std::array<Member, 2>& members, const fs::path& rel_folder, unsigned n) {
        std::array<std::optional<CopyState>, 2> there;
        std::array<fs::path, 2> to;
        for (std::size_t i = 0; i < members.size(); ++i) {
            Member& m = members[i];
            if (m.gone) continue;
            to[i] = root_ / rel_folder / numbered_name(m.name, n);
            if (m.placed == to[i]) continue;
            if (!exists_no_follow(to[i])) {
                const fs::path sidecar = SidecarNames::preferred(to[i]);
                if (m.wants_sidecar && (names_.claimed(sidecar) || exists_no_follow(sidecar))) return false;
                continue;
            }
            there[i] = copy_there(m, to[i]);
            if (!there[i]) return false;
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            Member& m = members[i];
            // A name taken meanwhile: both try the next number.
            if (!m.gone && !there[i] && m.placed != to[i] && !put_at(m, to[i])) return false;
        }
        for (std::size_t i = 0; i < members.size(); ++i) settle(members[i], there[i], n);
        return true;
    }

    void settle(Member& m, std::optional<CopyState>& there, unsigned n) {
        if (m.gone) return;
        if (there) {
            ++out_.already_there;
            m.settled = std::move(*there);
            return;
        }
        for (const fs::path& at : m.changed)
            note(at, "changed since it was copied: left where it is, and the photo copied anew");
        if (n > 1) out_.renamed.push_back({m.record->file_path, *m.placed});
        if (m.made_new) {
            ++out_.copied;
            if (m.entry.packet) ++out_.packets_embedded;
            m.settled = CopyState{*m.placed, m.source_id.has_value(), m.entry, m.entry.packet};
        } else {
            ++out_.moved;
            m.settled = CopyState{*m.placed, true, m.entry, m.entry.packet};
        }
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
    // Pairs whose two files are both in the list go together, at the first
    // of them.
    std::map<std::string, std::size_t> by_path;
    for (std::size_t i = 0; i < results.size(); ++i) by_path.emplace(results[i].file_path, i);
    std::vector<std::optional<std::size_t>> partner(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!analysis::is_companion(results[i])) continue;
        auto raw = by_path.find(analysis::companion_raw_path(results[i]));
        if (raw == by_path.end() || raw->second == i || partner[raw->second] || analysis::is_companion(results[raw->second]))
            continue;
        partner[i] = raw->second;
        partner[raw->second] = i;
    }
    std::size_t done = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!partner[i]) exporter.export_one(results[i]);
        else if (*partner[i] > i) exporter.export_pair(results[i], results[*partner[i]]);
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
