#pragma once
// The one-line JSON form of a learning record, fixed to the byte:
//
//   {"timestamp": "...", "action": "...", ..., "ai_features": {"sharpness": 62.3, ...}, ...}
//
// members in record order, ", " between members and ": " after keys, no other
// white space; texts escape only the quotation mark, the backslash and
// control characters (\b \f \n \r \t, else \u00xx in lower-case hex), so "/"
// and every non-ASCII character are written as themselves in UTF-8; reals in
// the shortest form that reads back, with at least one decimal; whole numbers
// as integers. Reading back goes through nlohmann-json, not through here.
// Pure functions, any thread.
#include <string>
#include <string_view>

#include "history/learning_event.h"

namespace cull::history {

// The line end of text files on this platform.
#if defined(_WIN32)
inline constexpr std::string_view JSON_LINE_END = "\r\n";
#else
inline constexpr std::string_view JSON_LINE_END = "\n";
#endif

// A JSON string literal (with its quotation marks). Assumes valid UTF-8.
std::string json_string(std::string_view text);

// "62.3" / "0.0" for a real, "0" for a whole number.
std::string number_text(const Number& number);

// The encoded line of a record, or why it cannot be encoded.
struct EncodedLine {
    std::string text;   // the whole line, line end included
    std::string error;  // empty when encoded
    bool ok() const { return error.empty(); }
};

// A text that is not valid UTF-8 (a file name from a disk in another
// encoding) or a real that is not finite has no JSON form: the record is then
// refused as a whole, so nothing half-valid reaches the history.
EncodedLine json_line(const LearningEvent& event);

}  // namespace cull::history
