/*
 * Parses a line holding a one-level JSON object in a single forward pass. parse_flat_object drives
 * a Reader over the line: for each member it reads a key, a colon and a value, and it refuses the
 * line at the first thing that does not fit. Texts without escapes stay views into the line, while
 * a text with escapes is built in its own string. The reading steps share one position, so they
 * must be called in the order of the JSON text.
 */
#include "history/flat_json.h"

#include "base/utf8.h"

namespace cull::history {

namespace {

// i_ never passes s_.size(), which keeps substr(i_, ...) from throwing. A failed read does not put
// i_ back, so the caller has to give up on the line.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool eat(char c) {
        skip_space();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool at_end() {
        skip_space();
        return i_ == s_.size();
    }
    // Leaves i_ on the returned character, which value() relies on. At the end of the line the
    // result is '\0', which starts no value.
    char peek() {
        skip_space();
        return i_ < s_.size() ? s_[i_] : '\0';
    }

    // A string literal at the current place: a view of it when it has no
    // escapes, else unescaped into `v.unescaped`.
    bool string(FlatValue& v) {
        if (!eat('"')) return false;
        v.escaped = false;
        unsigned char seen = 0;  // every byte or'ed: ASCII-only texts need no UTF-8 check
        std::size_t start = i_;
        for (;;) {
            while (i_ < s_.size()) {
                const auto b = static_cast<unsigned char>(s_[i_]);
                if (b == '"' || b == '\\' || b < 0x20) break;
                seen |= b;
                ++i_;
            }
            // Adds the plain run since the last escape. For a\nb the first run "a" is assigned
            // when the backslash is met, the switch adds the line feed, and this line adds "b" at
            // the closing quote.
            if (v.escaped) v.unescaped.append(s_.substr(start, i_ - start));
            if (i_ >= s_.size()) return false;
            const char c = s_[i_++];
            if (c == '"') {
                if (!v.escaped) v.raw = s_.substr(start, i_ - 1 - start);
                return (seen & 0x80) == 0 || base::is_valid_utf8(v.text());
            }
            if (c != '\\') return false;  // a raw control character
            if (!v.escaped) {
                v.escaped = true;
                v.unescaped.assign(s_.substr(start, i_ - 1 - start));
            }
            if (i_ >= s_.size()) return false;
            std::string& out = v.unescaped;
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!unicode_escape(out)) return false;
                // The decoded bytes never went through `seen`, so the high bit is set by hand to
                // have the whole text checked.
                seen |= 0x80;
                break;
            default: return false;
            }
            start = i_;
        }
    }

    // A scalar value: a string, a number, true, false or null. False for
    // anything else (a nested value included).
    bool value(FlatValue& v) {
        const char c = peek();
        if (c == '"') {
            v.kind = FlatValue::Kind::text;
            return string(v);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        // What follows the word is not looked at here: "truex" passes, then fails in
        // parse_flat_object, which finds neither a comma nor a closing brace.
        for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (s_.substr(i_, word.size()) == word) {
                i_ += word.size();
                v.kind = FlatValue::Kind::other;
                return true;
            }
        }
        return false;
    }

private:
    bool hex4(unsigned& out) {
        if (i_ + 4 > s_.size()) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            out <<= 4;
            if (h >= '0' && h <= '9') out |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') out |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') out |= static_cast<unsigned>(h - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool unicode_escape(std::string& out) {
        unsigned cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (s_.substr(i_, 2) != "\\u") return false;
            i_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return true;
    }

    // JSON's number grammar; a whole number within 64 bits is kept exactly.
    bool number(FlatValue& v) {
        v.kind = FlatValue::Kind::whole;
        v.negative = false;
        v.magnitude = 0;
        if (s_[i_] == '-') {
            v.negative = true;
            ++i_;
        }
        const std::size_t digits_start = i_;
        bool overflow = false;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            const auto d = static_cast<std::uint64_t>(s_[i_] - '0');
            // Tests before multiplying, as the product would wrap. At 1844674407370955161 a next
            // digit 5 still fits (exactly UINT64_MAX) and a 6 does not. The loop runs on after an
            // overflow so that i_ ends up behind the number.
            if (v.magnitude > (UINT64_MAX - d) / 10) overflow = true;
            else v.magnitude = v.magnitude * 10 + d;
            ++i_;
        }
        const std::size_t digits = i_ - digits_start;
        if (digits == 0) return false;
        if (digits > 1 && s_[digits_start] == '0') return false;  // no leading zeros in JSON
        bool real = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            real = true;
            ++i_;
            if (!more_digits()) return false;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            real = true;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!more_digits()) return false;
        }
        // The negative side reaches one further: -9223372036854775808 stays whole,
        // -9223372036854775809 becomes other. Positive numbers may use all 64 bits.
        if (real || overflow || (v.negative && v.magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1))
            v.kind = FlatValue::Kind::other;
        return true;
    }

    bool more_digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > start;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// Repeated keys are all kept, in line order. On false, `members` may hold the members read so far,
// the last one incomplete.
bool parse_flat_object(std::string_view line, std::vector<FlatMember>& members) {
    members.clear();
    Reader r(line);
    if (!r.eat('{')) return false;
    if (!r.eat('}')) {
        do {
            FlatMember& m = members.emplace_back();
            FlatValue key;
            if (!r.string(key) || key.escaped || !r.eat(':') || !r.value(m.value)) return false;
            // The view points into the line and so outlives the local `key`. An unescaped copy
            // would die with it, which is why keys with escapes are refused.
            m.key = key.raw;
        } while (r.eat(','));
        if (!r.eat('}')) return false;
    }
    return r.at_end();
}

}  // namespace cull::history
