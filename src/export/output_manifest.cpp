/*
 * Keeps the record of what an export wrote in a text manifest, an append-only journal and
 * in-memory maps built from both. load() parses the two files, weighs their lines against the
 * files on disk and fills the maps through put(). During an export, record() and record_sidecar()
 * append to the journal before they change the maps; save() writes the maps out as a new manifest
 * and then deletes the journal. by_copy_ and by_source_ hold the same entries seen from two sides,
 * so put() and drop() change them together.
 */
#include "export/output_manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "base/unique_fd.h"
#include "export/file_copy.h"
#include "export/temp_file.h"

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

// load() compares the first line with this text exactly, so changing it makes earlier manifests
// count as damaged.
constexpr const char* HEADER = "brevant-export 1";
constexpr const char* JOURNAL_SUFFIX = ".journal";
constexpr const char* DAMAGED_SUFFIX = ".damaged";

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw std::runtime_error(what + " '" + path.string() + "': " + std::strerror(err));
}

// Tabs and line ends separate fields and lines; any path may hold them.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // '%' is escaped too, so that unescaped() can tell an escape from a literal: a tab becomes
        // "%09" and '%' becomes "%25". Bytes from 0x80 up pass unchanged.
        if (c == '%' || c < 0x20 || c == 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Undoes escaped(). There is no value for a '%' without two hex digits after it: "%4" stops at the
// length check, and in "%4g" from_chars ends one character early.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

template <typename T>
bool number(const std::string& text, T& value, int base = 10) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Empty fields are kept, so "a\t\tb" gives three, and an entry line ending in a tab still has its
// last, empty field.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// A relative path that stays inside the root: a damaged or hostile line must
// never lead the export to rename a file elsewhere.
bool inside(const fs::path& rel) {
    if (rel.empty() || rel.is_absolute()) return false;
    for (const fs::path& part : rel)
        if (part == ".." || part == ".") return false;
    return true;
}

// Writes the ten fields in the order parse_line() reads them back, f[0] to f[9]; the two must
// change together. The fingerprint takes 16 hex digits plus the terminator, hence 17 chars.
std::string entry_line(const ManifestEntry& e) {
    char fingerprint[17];
    std::snprintf(fingerprint, sizeof fingerprint, "%016llx", static_cast<unsigned long long>(e.packet_fields));
    return "copy\t" + escaped(e.source) + "\t" + escaped(e.copy.string()) + "\t" + std::to_string(e.copy_id.size) +
           "\t" + std::to_string(e.copy_id.mtime_ns) + "\t" + std::to_string(e.source_id.size) + "\t" +
           std::to_string(e.source_id.mtime_ns) + "\t" + (e.packet ? "1" : "0") + "\t" + fingerprint + "\t" +
           escaped(e.sidecar.string()) + "\n";
}

struct Line {
    std::optional<ManifestEntry> copy;
    fs::path sidecar;  // for a sidecar line
};

std::optional<Line> parse_line(const std::string& line) {
    const std::vector<std::string> f = split(line);
    Line out;
    if (f.size() == 2 && f[0] == "sidecar") {
        std::optional<std::string> path = unescaped(f[1]);
        if (!path || !inside(*path)) return std::nullopt;
        out.sidecar = *path;
        return out;
    }
    if (f.size() != 10 || f[0] != "copy") return std::nullopt;
    ManifestEntry e;
    std::optional<std::string> source = unescaped(f[1]), copy = unescaped(f[2]), sidecar = unescaped(f[9]);
    if (!source || source->empty() || !copy || !inside(*copy) || !sidecar) return std::nullopt;
    if (!sidecar->empty() && !inside(*sidecar)) return std::nullopt;
    if (!number(f[3], e.copy_id.size) || !number(f[4], e.copy_id.mtime_ns) || !number(f[5], e.source_id.size) ||
        !number(f[6], e.source_id.mtime_ns) || (f[7] != "0" && f[7] != "1") || !number(f[8], e.packet_fields, 16))
        return std::nullopt;
    e.source = *source;
    e.copy = *copy;
    e.packet = f[7] == "1";
    e.sidecar = *sidecar;
    out.copy = std::move(e);
    return out;
}

bool exists_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whole lines of `path`; `cut` tells whether the last one had no line end
// (an append that a kill cut short). No value when the file is absent.
std::optional<std::vector<std::string>> read_lines(const fs::path& path, bool& cut) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!exists_no_follow(path)) return std::nullopt;
        fail("Cannot read", path, errno ? errno : EIO);
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // "a\nb" gives "a" and "b" with `cut` true; "a\nb\n" gives the same lines with `cut`
        // false. The partial line is still returned, so callers must check `cut`.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            cut = true;
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    cut = false;
    return lines;
}

}  // namespace

std::optional<FileIdentity> regular_file_identity(const fs::path& path, bool follow_links) {
    struct stat st {};
    const int got = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (got != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
#ifdef __APPLE__
    const struct timespec m = st.st_mtimespec;
#else
    const struct timespec m = st.st_mtim;
#endif
    // Seconds and nanoseconds are joined in one integer: 5 s and 7 ns give 5000000007.
    return FileIdentity{static_cast<std::uintmax_t>(st.st_size),
                        static_cast<std::int64_t>(m.tv_sec) * 1000000000 + m.tv_nsec};
}

// The multiplication wraps modulo 2^64, as unsigned arithmetic does. Results are kept in manifest
// lines, so changing a constant makes stored fingerprints stop matching.
std::uint64_t OutputManifest::fingerprint(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

OutputManifest OutputManifest::load(const fs::path& root) {
    OutputManifest m(root);
    const fs::path file = root / MANIFEST_FILE_NAME;
    const fs::path journal = root / (std::string(MANIFEST_FILE_NAME) + JOURNAL_SUFFIX);

    struct Candidate {
        ManifestEntry entry;
        bool journal;
    };
    // Each copy's list holds what the manifest says first and then the journal lines in the order
    // written, so walking it backwards meets the newest first.
    std::map<fs::path, std::vector<Candidate>> candidates;
    std::set<fs::path> sidecar_lines;
    bool from_journal = false;
    const auto take = [&](const Line& line) {
        if (line.copy) candidates[line.copy->copy].push_back({*line.copy, from_journal});
        else sidecar_lines.insert(line.sidecar);
    };

    bool cut = false;
    if (std::optional<std::vector<std::string>> lines = read_lines(file, cut)) {
        // Lines wait here until the whole file has parsed, so one bad line keeps the rest of the
        // manifest out of the maps too.
        std::vector<Line> parsed;
        std::string damage;
        if (lines->empty() || (*lines)[0] != HEADER) damage = "it does not start as a manifest does";
        for (std::size_t i = 1; damage.empty() && i < lines->size(); ++i) {
            std::optional<Line> line = parse_line((*lines)[i]);
            if (!line) damage = "line " + std::to_string(i + 1) + " makes no sense";
            else parsed.push_back(std::move(*line));
        }
        if (damage.empty() && cut) damage = "it is cut short";
        if (damage.empty()) {
            for (const Line& line : parsed) take(line);
        } else {
            const fs::path aside = root / (std::string(MANIFEST_FILE_NAME) + DAMAGED_SUFFIX);
            if (::rename(file.c_str(), aside.c_str()) != 0) fail("Cannot set aside the damaged manifest", file, errno);
            m.problem_ = "The output folder's list of earlier copies (" + file.string() + ") was damaged (" + damage +
                         "); it was set aside as " + aside.filename().string() +
                         ", and no earlier copy, sidecar or packet was moved or rewritten";
        }
    }
    // A journal line is whole when it was written; only the last one can be
    // cut, and a line that makes no sense is passed over.
    from_journal = true;
    if (std::optional<std::vector<std::string>> lines = read_lines(journal, cut)) {
        for (std::size_t i = 0; i < lines->size(); ++i) {
            // A cut line can still parse, for example "sidecar\ta/b.xm" left from "a/b.xmp", so it
            // is dropped by its position and not by whether it makes sense.
            if (cut && i + 1 == lines->size()) break;
            if (std::optional<Line> line = parse_line((*lines)[i])) take(*line);
        }
    }

    for (const auto& [copy, list] : candidates) {
        const std::optional<FileIdentity> id = regular_file_identity(root / copy);
        const auto sidecar_there = [&](const ManifestEntry& e) {
            return e.sidecar.empty() || exists_no_follow(root / e.sidecar);
        };
        // Sidecars count as ours from any of the lines, even when the copy itself is gone, which
        // is why this runs before the check below.
        for (const Candidate& c : list)
            if (!c.entry.sidecar.empty() && exists_no_follow(root / c.entry.sidecar)) m.sidecars_.insert(c.entry.sidecar);
        if (!id) continue;  // gone: nothing left to bring up to date
        // The latest state the disk bears out; a copy edited since by
        // someone else matches none, and keeps the manifest's own line.
        const ManifestEntry* pick = nullptr;
        for (auto it = list.rbegin(); !pick && it != list.rend(); ++it)
            if (it->entry.copy_id == *id && sidecar_there(it->entry)) pick = &it->entry;
        for (auto it = list.rbegin(); !pick && it != list.rend(); ++it)
            if (it->entry.copy_id == *id) pick = &it->entry;
        for (auto it = list.rbegin(); !pick && it != list.rend(); ++it)
            if (!it->journal) pick = &it->entry;
        if (pick) m.put(*pick);
    }
    for (const fs::path& sidecar : sidecar_lines)
        if (exists_no_follow(root / sidecar)) m.sidecars_.insert(sidecar);
    return m;
}

// The moved-from object gets -1, so its destructor does not close the descriptor the new object
// now owns.
OutputManifest::OutputManifest(OutputManifest&& other) noexcept
    : root_(std::move(other.root_)),
      problem_(std::move(other.problem_)),
      by_copy_(std::move(other.by_copy_)),
      by_source_(std::move(other.by_source_)),
      sidecars_(std::move(other.sidecars_)),
      journal_fd_(std::exchange(other.journal_fd_, -1)) {}

// Only closes the journal; without save() its lines stay on disk for the next load().
OutputManifest::~OutputManifest() {
    if (journal_fd_ >= 0) ::close(journal_fd_);
}

// at() finds an entry for each path because put() and drop() keep both maps in step. The result
// holds copies, so it stays usable while record() changes the maps.
std::vector<ManifestEntry> OutputManifest::copies_of(const std::string& source) const {
    std::vector<ManifestEntry> out;
    auto it = by_source_.find(source);
    if (it == by_source_.end()) return out;
    for (const fs::path& copy : it->second) out.push_back(by_copy_.at(copy));
    return out;
}

// The pointer goes into by_copy_: a record() for the same copy, or one moving it away, erases that
// entry and leaves the pointer dangling.
const ManifestEntry* OutputManifest::entry_at(const fs::path& copy) const {
    auto it = by_copy_.find(copy);
    return it == by_copy_.end() ? nullptr : &it->second;
}

bool OutputManifest::owns_sidecar(const fs::path& sidecar) const { return sidecars_.count(sidecar) > 0; }

void OutputManifest::put(const ManifestEntry& entry) {
    // The old entry may name another source, whose set would otherwise keep this copy. `entry`
    // must not refer into by_copy_, as the drop would destroy it before it is read.
    drop(entry.copy);
    by_copy_[entry.copy] = entry;
    by_source_[entry.source].insert(entry.copy);
    if (!entry.sidecar.empty()) sidecars_.insert(entry.sidecar);
}

void OutputManifest::drop(const fs::path& copy) {
    auto it = by_copy_.find(copy);
    if (it == by_copy_.end()) return;
    auto source = by_source_.find(it->second.source);
    if (source != by_source_.end()) {
        source->second.erase(copy);
        if (source->second.empty()) by_source_.erase(source);
    }
    by_copy_.erase(it);
}

void OutputManifest::append_line(const std::string& line) {
    const fs::path journal = root_ / (std::string(MANIFEST_FILE_NAME) + JOURNAL_SUFFIX);
    if (journal_fd_ < 0) {
        journal_fd_ = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (journal_fd_ < 0) fail("Cannot write", journal, errno);
        // A line a kill cut short must not swallow the next one.
        struct stat st {};
        if (::fstat(journal_fd_, &st) == 0 && st.st_size > 0) {
            char last = '\n';
            base::UniqueFd reader(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (reader.get() >= 0 && ::pread(reader.get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
                write_all(journal_fd_, "\n", journal);
        }
    }
    write_all(journal_fd_, line, journal);
}

void OutputManifest::record(const ManifestEntry& entry, const fs::path& moved_from) {
    // A failed append throws before the maps change. The old place gets no journal line: once the
    // file has moved, load() finds nothing there and passes over its old line; if the move never
    // happened, the old line still holds.
    append_line(entry_line(entry));
    if (!moved_from.empty()) drop(moved_from);
    put(entry);
}

void OutputManifest::record_sidecar(const fs::path& sidecar) {
    if (owns_sidecar(sidecar)) return;
    append_line("sidecar\t" + escaped(sidecar.string()) + "\n");
    sidecars_.insert(sidecar);
}

void OutputManifest::save() {
    std::string text = std::string(HEADER) + "\n";
    std::set<fs::path> beside_ours;
    for (const auto& [copy, entry] : by_copy_) {
        if (!regular_file_identity(root_ / copy)) continue;
        text += entry_line(entry);
        if (!entry.sidecar.empty()) beside_ours.insert(entry.sidecar);
    }
    // A sidecar already in an entry line gets no line of its own; the rest, such as those beside
    // files that are not ours, keep theirs while they exist.
    for (const fs::path& sidecar : sidecars_)
        if (beside_ours.count(sidecar) == 0 && exists_no_follow(root_ / sidecar))
            text += "sidecar\t" + escaped(sidecar.string()) + "\n";

    const fs::path file = root_ / MANIFEST_FILE_NAME;
    TempFile temp(file, 0666);
    write_all(temp.fd(), text, file);
    temp.finish();
    if (::rename(temp.path().c_str(), file.c_str()) != 0) fail("Cannot write", file, errno);
    temp.release();
    if (journal_fd_ >= 0) {
        ::close(journal_fd_);
        journal_fd_ = -1;
    }
    const fs::path journal = root_ / (std::string(MANIFEST_FILE_NAME) + JOURNAL_SUFFIX);
    // The journal goes last: a kill between the rename and this leaves a new manifest and an old
    // journal, which load() can combine, while the reverse order could lose the recorded states.
    // ENOENT means there was no journal to remove.
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) fail("Cannot remove", journal, errno);
}

}  // namespace cull::exporting
