/*
 * Checks a profile label against analysis::PROFILES and lists the labels from that same table on a
 * mismatch, so the check and the message cannot disagree.
 */
#include "cli/profile_option.h"

#include "analysis/vocabulary.h"
#include "cli/terminal_text.h"

namespace cull::cli {

bool check_profile(std::string_view verb, std::string_view profile, std::ostream& err) {
    for (std::string_view p : analysis::PROFILES)
        if (p == profile) return true;
    err << "brevant-cull " << verb << ": unknown profile '" << terminal_safe(profile)
        << "'; the profiles are:\n";
    for (std::string_view p : analysis::PROFILES) err << "  " << p << "\n";
    return false;
}

}  // namespace cull::cli
