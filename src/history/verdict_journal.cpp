/*
 * Turns reviewers' verdicts into JSON lines and folds such lines back into a map keyed by
 * canonical path. On the way out, append_verdicts joins the text verdict_line_text builds for each
 * line and hands it to append_record in one call. On the way in, VerdictBook::read streams the
 * journal through parse_verdict_line and lets a later line replace an earlier one with the same
 * path. Lookups then compare the stored file identity with a fresh one from file_identity. The
 * book doesn't follow the journal after read(), so lines appended later have to be passed to
 * add().
 */
#include "history/verdict_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "history/append_file.h"
#include "history/flat_json.h"
#include "history/json_line.h"
#include "history/line_reader.h"

namespace cull::history {

namespace fs = std::filesystem;

namespace {

constexpr char HEX[] = "0123456789abcdef";
constexpr std::string_view REPLACEMENT = "\uFFFD";

std::string hex_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // char may be signed; without this cast a byte such as 0xE9 would be negative and the
        // shift below would index outside HEX. As unsigned it gives 14 and 9, so "e9".
        const auto c = static_cast<unsigned char>(ch);
        out += HEX[c >> 4];
        out += HEX[c & 0xF];
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An odd length or a single non-hex character rejects the whole text, so a partly decoded path
// never comes back. Empty input gives an empty string, not nullopt.
std::optional<std::string> bytes_of_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]);
        const int lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>((hi << 4) | lo);
    }
    return out;
}

// The text with every byte that starts no valid UTF-8 sequence replaced.
std::string readable_utf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = base::utf8_sequence_length(text, i);
        if (len == 0) {
            out += REPLACEMENT;
            // Stepping one byte, not more, keeps the loop moving and lets a valid character right
            // after a stray byte survive: 'a', 0xFF, 'b' becomes 'a', U+FFFD, 'b'.
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

// `"key": "text"`, plus `"key_bytes": "hex"` when the text is not UTF-8.
void add_text_member(std::string& out, std::string_view key, std::string_view text) {
    out += json_string(key);
    out += ": ";
    if (base::is_valid_utf8(text)) {
        out += json_string(text);
        return;
    }
    out += json_string(readable_utf8(text));
    out += ", ";
    out += json_string(std::string(key) + "_bytes");
    out += ": ";
    out += json_string(hex_text(text));
}

// The members of a line: read directly in the usual case, through the
// general parser (into `doc`, which the members then point into) for a line
// with nested values or escaped keys; nested values count as "other", so a
// foreign member of any shape is passed over.
bool members_of(std::string_view text, nlohmann::json& doc, std::vector<FlatMember>& members) {
    if (parse_flat_object(text, members)) return true;
    // The failed direct read may have left members behind; they must not mix with those of the
    // general parser.
    members.clear();
    // With exceptions off, bad JSON yields a discarded value, for which is_object() is false, so
    // it leaves by the same return as valid JSON that is no object.
    doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return false;
    for (const auto& [key, value] : doc.items()) {
        FlatMember& m = members.emplace_back();
        m.key = key;
        if (value.is_string()) {
            m.value.kind = FlatValue::Kind::text;
            m.value.raw = value.get_ref<const std::string&>();
        } else if (value.is_number_unsigned()) {
            // Unsigned is tested before integer because is_number_integer() is also true for
            // unsigned values; those above INT64_MAX would not survive the signed read below.
            m.value.kind = FlatValue::Kind::whole;
            m.value.magnitude = value.get<std::uint64_t>();
        } else if (value.is_number_integer()) {
            const auto n = value.get<std::int64_t>();
            m.value.kind = FlatValue::Kind::whole;
            m.value.negative = n < 0;
            // Negating in unsigned arithmetic keeps INT64_MIN defined: its magnitude, 2^63, has no
            // signed 64-bit form. For -5 this gives 5.
            m.value.magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
        }
    }
    return true;
}

// The member `key` (the last one, as a general parser keeps it), or null.
const FlatValue* member(const std::vector<FlatMember>& members, std::string_view key) {
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->key == key) return &it->value;
    return nullptr;
}

std::optional<std::string_view> text_member(const std::vector<FlatMember>& members, std::string_view key) {
    const FlatValue* v = member(members, key);
    // A member of the wrong kind is treated like an absent one, so callers have one failure to
    // check.
    if (!v || v->kind != FlatValue::Kind::text) return std::nullopt;
    return v->text();
}

// A text member, its exact bytes taken from "<key>_bytes" when present.
std::optional<std::string> exact_text(const std::vector<FlatMember>& members, std::string_view key,
                                      std::string_view bytes_key) {
    const std::optional<std::string_view> text = text_member(members, key);
    if (!text) return std::nullopt;
    const FlatValue* bytes = member(members, bytes_key);
    if (!bytes) return std::string(*text);
    // A bytes member that is not text, or not valid hex, fails the line instead of falling back to
    // the readable form, which would name a different path.
    if (bytes->kind != FlatValue::Kind::text) return std::nullopt;
    return bytes_of_hex(bytes->text());
}

// A whole number within [min, max].
std::optional<std::int64_t> whole_member(const std::vector<FlatMember>& members, std::string_view key,
                                         std::int64_t min, std::int64_t max) {
    // `max` must not be negative: it is cast to unsigned below, and the negative branch compares
    // with `min` alone.
    const FlatValue* v = member(members, key);
    if (!v || v->kind != FlatValue::Kind::whole) return std::nullopt;
    if (v->negative) {
        // A negative magnitude may reach 2^63, one more than INT64_MAX. That single value is
        // mapped to INT64_MIN by hand, since converting it to signed and negating would overflow.
        if (v->magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        const std::int64_t n = v->magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                                    ? INT64_MIN
                                    : -static_cast<std::int64_t>(v->magnitude);
        if (n < min) return std::nullopt;
        return n;
    }
    // Compared while still unsigned, so a huge number can't wrap into range in the cast below.
    // With max 5, a stars value of 6 stops here.
    if (v->magnitude > static_cast<std::uint64_t>(max)) return std::nullopt;
    const auto n = static_cast<std::int64_t>(v->magnitude);
    if (n < min) return std::nullopt;
    return n;
}

}  // namespace

base::PathResult verdict_journal() { return base::file_in_data_dir(VERDICT_JOURNAL_NAME); }

std::optional<FileIdentity> file_identity(const fs::path& path) {
    try {
        std::error_code ec;
        // Resolving symbolic links and dot segments gives a file one key however it was reached.
        // It also fails for a missing file, which ends the call here.
        const fs::path canonical = fs::canonical(path, ec);
        if (ec) return std::nullopt;
        struct stat st {};
        // Directories, devices and other non-regular files get no identity.
        if (::stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        if (::access(canonical.c_str(), R_OK) != 0) return std::nullopt;
        FileIdentity id;
        id.path = canonical.native();
        id.size = static_cast<std::uintmax_t>(st.st_size);
        // Seconds are widened to 64 bits before scaling; 2 s and 5 ns become 2'000'000'005.
        id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        return id;
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory for a path: no identity rather than a throw
    }
}

std::string verdict_line_text(const VerdictLine& line) {
    std::string out = "{";
    add_text_member(out, "path", line.file.path);
    out += ", \"size\": " + std::to_string(line.file.size);
    out += ", \"mtime_ns\": " + std::to_string(line.file.mtime_ns);
    out += ", \"flag\": " + json_string(flag_text(line.verdict.flag));
    out += ", \"stars\": " + std::to_string(line.verdict.stars);
    out += ", \"label\": " + json_string(label_text(line.verdict.label));
    out += ", ";
    add_text_member(out, "folder", line.folder);
    out += ", \"time\": ";
    // Time has no "_bytes" companion, so stray bytes in it are replaced for good, unlike those in
    // path and folder.
    out += base::is_valid_utf8(line.time) ? json_string(line.time) : json_string(readable_utf8(line.time));
    out += "}";
    out += JSON_LINE_END;
    return out;
}

std::optional<VerdictLine> parse_verdict_line(std::string_view text) {
    // Kept between calls: a journal is read line after line on one thread.
    thread_local std::vector<FlatMember> members;
    // Must live until the function returns: after the general parser ran, the text views taken
    // below point into it.
    nlohmann::json doc;
    if (!members_of(text, doc, members)) return std::nullopt;

    std::optional<std::string> path = exact_text(members, "path", "path_bytes");
    std::optional<std::string> folder = exact_text(members, "folder", "folder_bytes");
    const std::optional<std::string_view> time = text_member(members, "time");
    const std::optional<std::string_view> flag = text_member(members, "flag");
    const std::optional<std::string_view> label = text_member(members, "label");
    // An empty path is refused because it could not serve as a key, while an empty folder is
    // accepted. The dereferences of flag and label below rely on this return.
    if (!path || path->empty() || !folder || !time || !flag || !label) return std::nullopt;

    // Sizes past 2^63 bytes are not ours.
    const std::optional<std::int64_t> size = whole_member(members, "size", 0, INT64_MAX);
    // Negative times are allowed, for files dated before 1970.
    const std::optional<std::int64_t> mtime = whole_member(members, "mtime_ns", INT64_MIN, INT64_MAX);
    const std::optional<std::int64_t> stars = whole_member(members, "stars", 0, MAX_STARS);
    const std::optional<Flag> parsed_flag = parse_flag(*flag);
    const std::optional<ColorLabel> parsed_label = parse_label(*label);
    if (!size || !mtime || !stars || !parsed_flag || !parsed_label) return std::nullopt;

    VerdictLine line;
    line.file.path = std::move(*path);
    line.file.size = static_cast<std::uintmax_t>(*size);
    line.file.mtime_ns = *mtime;
    line.verdict = {*parsed_flag, static_cast<int>(*stars), *parsed_label};
    line.folder = std::move(*folder);
    line.time = std::string(*time);
    return line;
}

base::Outcome append_verdicts(const fs::path& journal, const std::vector<VerdictLine>& lines) {
    // Returns before append_record, so an empty batch leaves the journal untouched.
    if (lines.empty()) return base::Outcome::success();
    std::string record;
    for (const VerdictLine& line : lines) record += verdict_line_text(line);
    return append_record(journal, "", record, JSON_LINE_END);
}

std::string verdict_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    // The text takes 20 characters plus the terminator for a four-digit year. strftime returns 0
    // if it doesn't fit, which would give an empty string.
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, n);
}

std::optional<VerdictBook> VerdictBook::read(const fs::path& journal, std::string* error) {
    VerdictBook book;
    // Taken before the scan; taken afterwards, it could be later than a line that was appended
    // mid-scan and missed.
    book.read_time_ = verdict_time_now();
    const LineScan scan = for_each_line(journal, [&book](std::string_view text) {
        if (text.empty()) return;
        if (std::optional<VerdictLine> line = parse_verdict_line(text)) {
            // Copied first because the line is moved into the map in the next statement and keeps
            // its own path there.
            std::string key = line->file.path;
            book.latest_.insert_or_assign(std::move(key), std::move(*line));
        }
    });
    // A read error drops the lines gathered so far, since a partial book could show outdated
    // verdicts as current. A missing file sets no error and passes through as an empty book.
    if (!scan.error.empty()) {
        if (error) *error = scan.error;
        return std::nullopt;
    }
    return book;
}

// Times are not compared: the last line added wins, so lines must be added in the order they were
// appended.
void VerdictBook::add(const VerdictLine& line) { latest_.insert_or_assign(line.file.path, line); }

const VerdictLine* VerdictBook::line_for(const std::string& canonical_path) const {
    auto it = latest_.find(canonical_path);
    // The pointer refers to the map's own entry; a later add() for the same path overwrites what
    // it shows.
    return it == latest_.end() ? nullptr : &it->second;
}

std::optional<VerdictBook::Found> VerdictBook::find(const FileIdentity& now) const {
    auto it = latest_.find(now.path);
    // A cleared verdict stays in the map as an empty one and is hidden only here; line_for() and
    // latest() still show it.
    if (it == latest_.end() || it->second.verdict.empty()) return std::nullopt;
    const FileIdentity& then = it->second.file;
    // A changed file keeps its verdict and is only marked: one judged at 100 bytes and now 120
    // returns the verdict with earlier_version true. A new mtime alone does the same.
    return Found{it->second.verdict, then.size != now.size || then.mtime_ns != now.mtime_ns};
}

}  // namespace cull::history
