/*
 * Turns a --max-megapixels value into a whole number of pixels, refusing text that is not a plain
 * finite number in range.
 */
#include "cli/megapixels_option.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "cli/terminal_text.h"

namespace cull::cli {

std::optional<long long> parse_max_megapixels(std::string_view verb, const std::string& value,
                                              std::ostream& err) {
    std::size_t used = 0;
    double megapixels = 0;
    try {
        megapixels = std::stod(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // std::stod also accepts "inf", "nan" and hexadecimal such as "0x10", hence the extra checks;
    // "250MB" fails because used stops at 3.
    if (used == 0 || used != value.size() || !std::isfinite(megapixels) || megapixels <= 0 ||
        megapixels > 1'000'000 || value.find_first_of("xXpP") != std::string::npos) {
        err << "brevant-cull " << verb
            << ": --max-megapixels needs a number of megapixels above 0 (for example 250), not '"
            << terminal_safe(value) << "'\n";
        return std::nullopt;
    }
    const auto pixels = static_cast<long long>(std::llround(megapixels * 1'000'000.0));
    // 0.0000001 megapixels rounds to 0 pixels and becomes 1.
    return pixels < 1 ? 1 : pixels;
}

}  // namespace cull::cli
