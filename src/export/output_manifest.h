#pragma once
// What the export wrote into an output root, so that a later export can
// bring its own files up to date and leave everything else alone.
//
// The manifest is a hidden text file in the output root, ".brevant-export",
// one line per copy: the photo it was copied from, where the copy is, the
// size and modification time of the copy and of the photo when the copy was
// made (a copy keeps its photo's modification time, so a file edited since
// shows a different one), whether it holds a packet this program embedded,
// and its sidecar. It is written whole at the end of an export, under a
// temporary name and then renamed over the old one.
//
// While an export runs, every state it is about to reach is first appended
// to a journal beside it (".brevant-export.journal"), one whole line per
// write, before the file operation it describes. A killed export therefore
// leaves lines for files that may or may not have been put in place; loading
// keeps, for each copy, the latest line that the files on disk bear out, so
// the next export starts from what is really there and finishes the job.
//
// A line the manifest itself holds stands even when its copy was edited
// since; a journal line counts only when its copy is there as described.
//
// A manifest that cannot be read or makes no sense is set aside under
// ".brevant-export.damaged" and treated as none: nothing it names is then
// moved or rewritten (problem() says so).
//
// One object belongs to one export, on one thread; the export holds the
// output root's lock meanwhile. Failures to write throw std::runtime_error
// naming the file and the reason.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cull::exporting {

inline constexpr const char* MANIFEST_FILE_NAME = ".brevant-export";

// A file's size and modification time (to the nanosecond).
struct FileIdentity {
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file at `path` (a link is followed only when
// `follow_links`); no value for anything else or nothing.
std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path, bool follow_links = false);

struct ManifestEntry {
    std::string source;                 // the record's file_path
    std::filesystem::path copy;         // relative to the output root
    FileIdentity copy_id;               // the copy as this program left it
    FileIdentity source_id;             // the photo when it was copied
    bool packet = false;                // the copy holds a packet this program embedded
    std::uint64_t packet_fields = 0;    // fingerprint of the fields in that packet
    std::filesystem::path sidecar;      // relative; empty for none

    friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

class OutputManifest {
public:
    // Reads the manifest of `root` and the journal of an export that did not
    // finish; no manifest at all is an empty one.
    static OutputManifest load(const std::filesystem::path& root);

    // Non-empty when the manifest was damaged: what was wrong with it.
    const std::string& problem() const { return problem_; }

    // The entries of the copies of `source`, by copy path.
    std::vector<ManifestEntry> copies_of(const std::string& source) const;
    // The entry of the copy at `copy` (relative), if it is one of ours.
    const ManifestEntry* entry_at(const std::filesystem::path& copy) const;
    // True when the sidecar at `sidecar` (relative) was written by this program.
    bool owns_sidecar(const std::filesystem::path& sidecar) const;

    // Records the state a copy is about to reach: in the journal first, then
    // here. `moved_from` (relative) is its earlier place, if it moves.
    void record(const ManifestEntry& entry, const std::filesystem::path& moved_from = {});
    // Forgets the copy at `copy` (relative): the state last recorded for it
    // was never reached, as its name was taken meanwhile by another file.
    void forget(const std::filesystem::path& copy) { drop(copy); }
    // Records a sidecar written beside a file that is not ours.
    void record_sidecar(const std::filesystem::path& sidecar);

    // Writes the manifest (temporary name, then rename) and removes the journal.
    void save();

    // Fingerprint of a packet's text, for ManifestEntry::packet_fields.
    static std::uint64_t fingerprint(const std::string& text);

private:
    explicit OutputManifest(std::filesystem::path root) : root_(std::move(root)) {}
    void append_line(const std::string& line);
    void put(const ManifestEntry& entry);
    void drop(const std::filesystem::path& copy);

    std::filesystem::path root_;
    std::string problem_;
    std::map<std::filesystem::path, ManifestEntry> by_copy_;
    std::map<std::string, std::set<std::filesystem::path>> by_source_;
    std::set<std::filesystem::path> sidecars_;  // every sidecar we wrote, beside ours or not
    int journal_fd_ = -1;

public:
    ~OutputManifest();
    OutputManifest(OutputManifest&& other) noexcept;
    OutputManifest& operator=(OutputManifest&&) = delete;
    OutputManifest(const OutputManifest&) = delete;
};

}  // namespace cull::exporting
