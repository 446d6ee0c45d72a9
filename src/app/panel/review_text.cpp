/*
 * Builds the wording for the review panel's labels, captions and explanations out of a photo's
 * scores, its rank and the names of the picks. Each function works from its arguments alone and
 * returns a new string, so calls can come in any order and no widget is touched here. The two
 * explanations share score_lines for their closing lines, and a card's caption is put together
 * from the badges, the file name and the rank caption.
 */
#include "app/panel/review_text.h"

namespace cull::app {
namespace {

constexpr const char* TICK = "\u2713 ";
constexpr const char* BULLET = "\u2022 ";

// One line per score that clears a display threshold.
void score_lines(std::string& text, const analysis::PhotoResult& photo) {
    // The newline goes before each entry, so the text must already hold its first line and ends
    // without a blank one.
    auto line = [&text](const char* mark, const char* words) {
        text += '\n';
        text += mark;
        text += words;
    };
    // Scores between the two limits add no line: sharpness 50 gets the tick, 39 the bullet and 45
    // nothing.
    const double sharp = photo.sharpness;
    if (sharp >= 50)
        line(TICK, "Good relative sharpness");
    else if (sharp < 40)
        line(BULLET, "Softer than ideal / possible motion blur");

    const double exposure = photo.exposure_score;
    if (exposure >= 65)
        line(TICK, "Exposure appears recoverable");
    else if (exposure < 45)
        line(BULLET, "Exposure needs review");

    const double noise = photo.noise_score;
    if (noise >= 65)
        line(TICK, "Lower visible noise");
    else if (noise < 40)
        line(BULLET, "Higher noise");

    // Contrast has no lower limit: below 55 it is passed over in silence.
    if (photo.contrast_score >= 55) line(TICK, "Strong contrast / definition");
}

}  // namespace

// The rank counts from 1. Only the first two places have wording of their own, so #3 of 3 and #9
// of 12 get the same bullet.
std::string rank_explanation(const analysis::PhotoResult& photo, int rank, int total) {
    std::string text = "Rank #" + std::to_string(rank) + " of " + std::to_string(total) +
                       " in this group";
    auto line = [&text](const char* mark, const char* words) {
        text += '\n';
        text += mark;
        text += words;
    };
    if (rank == 1)
        line(TICK, "Best technical candidate in this group");
    else if (rank == 2)
        line(TICK, "Strong alternate candidate");
    else
        line(BULLET, "Lower-ranked, but available for manual review");

    score_lines(text, photo);
    return text;
}

std::string no_group_explanation(const analysis::PhotoResult& photo) {
    std::string text = "Not in a group: no near-identical frame was found next to this photo";
    // Returns before score_lines, which would otherwise pass judgement on scores the photo does
    // not have.
    if (!photo.overall_score.is_measured()) {
        text += "\n";
        text += BULLET;
        text += "Could not be decoded, so it has no scores: check the file";
        return text;
    }
    score_lines(text, photo);
    return text;
}

std::string rank_caption(const analysis::PhotoResult& photo, int rank, int total) {
    return "Rank #" + std::to_string(rank) + " of " + std::to_string(total) + "\n" +
           photo.confidence + " confidence\n" + photo.recommendation;
}

// The order is fixed and the closing " - " comes only after at least one badge: an AI pick that is
// selected gives "AI PICK / SELECTED - ", a plain card an empty string. The panel passes this same
// text to set_kept_prefix, so it has to stay the exact start of card_caption.
std::string card_badges(bool is_ai_pick, bool is_selected, bool is_your_pick) {
    std::string badges;
    auto add = [&badges](const char* badge) {
        if (!badges.empty()) badges += " / ";
        badges += badge;
    };
    if (is_ai_pick) add("AI PICK");
    if (is_your_pick) add("YOUR PICK");
    if (is_selected) add("SELECTED");
    if (!badges.empty()) badges += " - ";
    return badges;
}

// The your-pick flag comes last here but second to last in no other sense: card_badges takes it
// right after the selected flag. Bools and ints convert silently, so a swapped argument still
// compiles.
std::string card_caption(const analysis::PhotoResult& photo, bool is_ai_pick, bool is_selected,
                         int rank, int total, bool is_your_pick) {
    return card_badges(is_ai_pick, is_selected, is_your_pick) + photo.file_name + "\n" +
           rank_caption(photo, rank, total);
}

std::string photo_line(const analysis::PhotoResult& photo) {
    return photo.file_name + "   |   " + photo.category + "   |   " + photo.recommendation +
           "   |   " + photo.confidence + " confidence";
}

std::string group_header(const std::string& group, const std::string& type, std::size_t count,
                         const std::string& ai_pick_name, const std::string& your_pick_name) {
    std::string header = group + " - " + type + " - " + std::to_string(count) +
                         " images | AI Pick: " + ai_pick_name;
    // Without a reviewer's pick the whole part is left out, while the AI Pick label stays even
    // when its name is empty.
    if (!your_pick_name.empty()) header += " | Your pick: " + your_pick_name;
    return header;
}

std::string reviewing_text(const std::string& group, std::size_t count) {
    return "Reviewing " + group + ": " + std::to_string(count) + " images";
}

std::string why_box_text(const std::string& explanation) {
    return "Why selected:\n" + explanation +
           "\n\nTechnical scores are used internally, but rank and reason are shown here "
           "because they are easier to trust.";
}

std::string group_counter_text(int current_index, std::size_t total, std::size_t reviewed) {
    // The index counts from 0 and a negative one shows as group 0: index 4 with 12 groups and 5
    // reviewed reads "Group 5 of 12 | Reviewed 5 | Remaining 7".
    const std::size_t current = current_index >= 0 ? static_cast<std::size_t>(current_index) + 1 : 0;
    // Both counts are unsigned, so a plain subtraction would wrap to a huge number if more groups
    // were reviewed than are listed.
    const std::size_t remaining = total > reviewed ? total - reviewed : 0;
    return "Group " + std::to_string(current) + " of " + std::to_string(total) + " | Reviewed " +
           std::to_string(reviewed) + " | Remaining " + std::to_string(remaining);
}

// The total alone chooses the band: 99 is still collecting, 100 is early data and 500 is enough.
// The accepted and changed counts are printed as given.
std::string learning_line(long long total, long long accepted, long long changed) {
    std::string band;
    if (total <= 0)
        band = "Not trained yet.";
    else if (total < 100)
        band = "Collecting examples.";
    else if (total < 500)
        band = "Early pattern data.";
    else
        band = "Enough data for future preference tuning.";
    return "Learning: " + std::to_string(total) + " decisions recorded. Confidence: " + band +
           "  Accepted: " + std::to_string(accepted) + "  Changed: " + std::to_string(changed);
}

std::string group_or_none(const std::string& group_id) {
    return group_id.empty() ? std::string("No group") : group_id;
}

}  // namespace cull::app
