#pragma once
// The reviewer's own verdict on one photo, in the vocabulary editors share: a
// flag (pick, reject or none), 0-5 stars and a colour label. A verdict never
// changes a score, a group, a category or the report.
//
// Plain values; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace cull::history {

enum class Flag { none, pick, reject };
enum class ColorLabel { none, red, yellow, green, blue, purple };

inline constexpr int MAX_STARS = 5;

struct Verdict {
    Flag flag = Flag::none;
    int stars = 0;  // 0..MAX_STARS
    ColorLabel label = ColorLabel::none;

    // No flag, no stars, no label: the same as never having been given one.
    bool empty() const { return flag == Flag::none && stars == 0 && label == ColorLabel::none; }
    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// "pick", "reject", "none".
std::string_view flag_text(Flag flag);
std::optional<Flag> parse_flag(std::string_view text);
// "Red", "Yellow", "Green", "Blue", "Purple"; "" for none (the XMP label names).
std::string_view label_text(ColorLabel label);
// The colour's name in any case ("red", "RED"); "" and "none" are no label.
std::optional<ColorLabel> parse_label(std::string_view text);

// A short text of a verdict for a table cell, a badge or a command's output:
// "✔" pick, "✖" reject, then "★★★" for the stars and the colour's name
// ("✔ ★★★ Green"); "" for an empty verdict.
std::string verdict_text(const Verdict& verdict);

}  // namespace cull::history
