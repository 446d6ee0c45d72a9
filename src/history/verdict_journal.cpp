#include "history/verdict_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "history/append_file.h"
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

const std::string* text_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// A text member, its exact bytes taken from "<key>_bytes" when present.
std::optional<std::string> exact_text(const nlohmann::json& object, const char* key,
                                      const char* bytes_key) {
    const std::string* text = text_member(object, key);
    if (!text) return std::nullopt;
    auto bytes = object.find(bytes_key);
    if (bytes == object.end()) return *text;
    if (!bytes->is_string()) return std::nullopt;
    return bytes_of_hex(bytes->get_ref<const std::string&>());
}

}  // namespace

base::PathResult verdict_journal() { return base::file_in_data_dir(VERDICT_JOURNAL_NAME); }

std::optional<FileIdentity> file_identity(const fs::path& path) {
    try {
        std::error_code ec;
        const fs::path canonical = fs::canonical(path, ec);
        if (ec) return std::nullopt;
        struct stat st {};
        if (::stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        if (::access(canonical.c_str(), R_OK) != 0) return std::nullopt;
        FileIdentity id;
        id.path = canonical.native();
        id.size = static_cast<std::uintmax_t>(st.st_size);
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
    out += base::is_valid_utf8(line.time) ? json_string(line.time) : json_string(readable_utf8(line.time));
    out += "}";
    out += JSON_LINE_END;
    return out;
}

std::optional<VerdictLine> parse_verdict_line(std::string_view text) {
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return std::nullopt;

    VerdictLine line;
    std::optional<std::string> path = exact_text(object, "path", "path_bytes");
    std::optional<std::string> folder = exact_text(object, "folder", "folder_bytes");
    const std::string* time = text_member(object, "time");
    const std::string* flag = text_member(object, "flag");
    const std::string* label = text_member(object, "label");
    if (!path || path->empty() || !folder || !time || !flag || !label) return std::nullopt;

    auto size = object.find("size");
    auto mtime = object.find("mtime_ns");
    auto stars = object.find("stars");
    if (size == object.end() || !size->is_number_unsigned()) return std::nullopt;
    if (mtime == object.end() || !mtime->is_number_integer()) return std::nullopt;
    if (stars == object.end() || !stars->is_number_integer()) return std::nullopt;
    const auto star_count = stars->get<std::int64_t>();
    if (star_count < 0 || star_count > MAX_STARS) return std::nullopt;
    // A size or time beyond 64 bits reads as a real: not ours.

    const std::optional<Flag> parsed_flag = parse_flag(*flag);
    const std::optional<ColorLabel> parsed_label = parse_label(*label);
    if (!parsed_flag || !parsed_label) return std::nullopt;

    line.file.path = std::move(*path);
    line.file.size = size->get<std::uintmax_t>();
    line.file.mtime_ns = mtime->get<std::int64_t>();
    line.verdict = {*parsed_flag, static_cast<int>(star_count), *parsed_label};
    line.folder = std::move(*folder);
    line.time = *time;
    return line;
}

base::Outcome append_verdicts(const fs::path& journal, const std::vector<VerdictLine>& lines) {
    if (lines.empty()) return base::Outcome::success();
    std::string record;
    for (const VerdictLine& line : lines) record += verdict_line_text(line);
    return append_record(journal, "", record, JSON_LINE_END);
}

std::string verdict_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, n);
}

std::optional<VerdictBook> VerdictBook::read(const fs::path& journal, std::string* error) {
    VerdictBook book;
    const LineScan scan = for_each_line(journal, [&book](std::string_view text) {
        if (text.empty()) return;
        if (std::optional<VerdictLine> line = parse_verdict_line(text)) {
            std::string key = line->file.path;
            book.latest_.insert_or_assign(std::move(key), std::move(*line));
        }
    });
    if (!scan.error.empty()) {
        if (error) *error = scan.error;
        return std::nullopt;
    }
    return book;
}

void VerdictBook::add(const VerdictLine& line) { latest_.insert_or_assign(line.file.path, line); }

std::optional<VerdictBook::Found> VerdictBook::find(const FileIdentity& now) const {
    auto it = latest_.find(now.path);
    if (it == latest_.end() || it->second.verdict.empty()) return std::nullopt;
    const FileIdentity& then = it->second.file;
    return Found{it->second.verdict, then.size != now.size || then.mtime_ns != now.mtime_ns};
}

}  // namespace cull::history
