/*
 * Turns one learning record into a single line of JSON text. json_line first checks each text for
 * valid UTF-8 and each number for being finite, and gives up with an error at the first that
 * fails. Only then does it encode the members and hand them to object_text, which joins them. The
 * two score groups pass through the same function beforehand and go in as nested objects.
 */
#include "history/json_line.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "base/number_text.h"
#include "base/utf8.h"

namespace cull::history {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Writes `{"k": v, "k": v}` from already-encoded values.
std::string object_text(std::initializer_list<std::pair<std::string_view, std::string>> members) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) out += ", ";
        first = false;
        out += json_string(key);
        out += ": ";
        // Goes in as it is: quoting here would turn numbers and nested objects into strings.
        out += value;
    }
    out += '}';
    return out;
}

std::string features_text(const FeatureScores& f) {
    return object_text({{"sharpness", number_text(f.sharpness)},
                        {"exposure", number_text(f.exposure)},
                        {"contrast", number_text(f.contrast)},
                        {"noise", number_text(f.noise)}});
}

// JSON has no notation for infinity or NaN. A whole number passes, because get_if gives null for
// it.
bool finite(const Number& n) {
    const double* d = std::get_if<double>(&n);
    return !d || std::isfinite(*d);
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        // Bytes of non-ASCII characters may be negative as plain char and would then count as
        // below 0x20; as unsigned values they reach the last branch and are copied.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

std::string number_text(const Number& number) {
    if (const auto* whole = std::get_if<std::int64_t>(&number)) return std::to_string(*whole);
    return base::real_text(std::get<double>(number));
}

EncodedLine json_line(const LearningEvent& e) {
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"timestamp", &e.timestamp},         {"action", &e.action},       {"profile", &e.profile},
        {"folder", &e.folder},               {"group_id", &e.group_id},   {"ai_pick", &e.ai_pick},
        {"user_pick", &e.user_pick},         {"ai_confidence", &e.ai_confidence},
        {"user_confidence", &e.user_confidence},
    };
    for (const auto& [key, value] : texts) {
        // json_string does not check its input, so this has to come before the encoding.
        if (!base::is_valid_utf8(*value))
            return {{}, "The " + std::string(key) + " text is not valid UTF-8: " + *value};
    }
    // The four scores of a photo share one key, so an error names the group and not the single
    // score.
    const std::pair<std::string_view, const Number*> numbers[] = {
        {"ai_score", &e.ai_score},
        {"user_score", &e.user_score},
        {"ai_features", &e.ai_features.sharpness},
        {"ai_features", &e.ai_features.exposure},
        {"ai_features", &e.ai_features.contrast},
        {"ai_features", &e.ai_features.noise},
        {"user_features", &e.user_features.sharpness},
        {"user_features", &e.user_features.exposure},
        {"user_features", &e.user_features.contrast},
        {"user_features", &e.user_features.noise},
    };
    for (const auto& [key, value] : numbers) {
        if (!finite(*value)) return {{}, "The " + std::string(key) + " value is not a finite number."};
    }

    std::string line = object_text({
        {"timestamp", json_string(e.timestamp)},
        {"action", json_string(e.action)},
        {"profile", json_string(e.profile)},
        {"folder", json_string(e.folder)},
        {"group_id", json_string(e.group_id)},
        {"ai_pick", json_string(e.ai_pick)},
        {"user_pick", json_string(e.user_pick)},
        {"ai_score", number_text(e.ai_score)},
        {"user_score", number_text(e.user_score)},
        {"ai_confidence", json_string(e.ai_confidence)},
        {"user_confidence", json_string(e.user_confidence)},
        {"ai_features", features_text(e.ai_features)},
        {"user_features", features_text(e.user_features)},
    });
    line += JSON_LINE_END;
    return {std::move(line), {}};
}

}  // namespace cull::history
