/*
 * Converts a verdict's flag and colour label to text and back, and builds the short display text.
 * Both directions for labels search LABEL_NAMES, which has no row for none, so each handles that
 * case itself.
 */
#include "history/verdict.h"

#include <array>
#include <cctype>

namespace cull::history {

namespace {

struct LabelName {
    ColorLabel label;
    std::string_view name;
};

constexpr std::array<LabelName, 5> LABEL_NAMES = {{
    {ColorLabel::red, "Red"},
    {ColorLabel::yellow, "Yellow"},
    {ColorLabel::green, "Green"},
    {ColorLabel::blue, "Blue"},
    {ColorLabel::purple, "Purple"},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower accepts only unsigned char values or EOF; a negative char from non-ASCII text
        // would be undefined behaviour.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

}  // namespace

std::string_view flag_text(Flag flag) {
    switch (flag) {
    case Flag::pick: return "pick";
    case Flag::reject: return "reject";
    case Flag::none: break;
    }
    // Outside the switch, so that a value no case covers also has a result.
    return "none";
}

std::optional<Flag> parse_flag(std::string_view text) {
    if (text == "pick") return Flag::pick;
    if (text == "reject") return Flag::reject;
    if (text == "none") return Flag::none;
    return std::nullopt;
}

std::string_view label_text(ColorLabel label) {
    for (const LabelName& l : LABEL_NAMES)
        if (l.label == label) return l.name;
    return "";
}

std::optional<ColorLabel> parse_label(std::string_view text) {
    // Matched before the table search, leaving nullopt for names that are truly unknown.
    if (text.empty() || same_ignoring_case(text, "none")) return ColorLabel::none;
    for (const LabelName& l : LABEL_NAMES)
        if (same_ignoring_case(text, l.name)) return l.label;
    return std::nullopt;
}

std::string verdict_text(const Verdict& verdict) {
    std::string out;
    const auto part = [&out](std::string_view text) {
        // A space goes only between parts, so none leads or trails.
        if (!out.empty()) out += ' ';
        out += text;
    };
    if (verdict.flag == Flag::pick) part("\u2714");
    if (verdict.flag == Flag::reject) part("\u2716");
    if (verdict.stars > 0) {
        std::string stars;
        // Capped whatever the field holds: 7 gives five stars, and a negative count was skipped
        // above.
        for (int i = 0; i < verdict.stars && i < MAX_STARS; ++i) stars += "\u2605";
        part(stars);
    }
    if (verdict.label != ColorLabel::none) part(label_text(verdict.label));
    return out;
}

}  // namespace cull::history
