// `brevant-cull cache info | prune [--older-than DAYS] | clear`
//
// Looks after the measurement cache that scans use: shows where it is, how
// big it is and how many photos it knows; drops the entries of photos that
// are gone or have changed (and, if asked, those older than DAYS days); or
// empties it.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>

#include "cache/facts_store.h"
#include "cli/terminal_text.h"
#include "cli/verbs.h"

namespace cull::cli {
namespace {

// Decimal megabytes, not units of 1024 * 1024: 2,500,000 bytes read "2.5 MB".
std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// The number must take up the whole text: for "7d" parsing stops at the d and no value is
// returned. Empty text and numbers too large for an int come back as an error code, and "-3"
// parses but is refused by the sign check. 0 is accepted.
std::optional<int> whole_days(const std::string& text) {
    int days = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (ec != std::errc() || end != text.data() + text.size() || days < 0) return std::nullopt;
    return days;
}

}  // namespace

// Checks the action and its arguments completely before the cache is opened, so a mistyped command
// removes nothing. Returns USAGE_ERROR for a mistake in the arguments, and 1 when the store throws
// or the output fails.
int run_cache(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "brevant-cull cache: say info, prune or clear\n";
        return USAGE_ERROR;
    }
    const std::string& action = args[0];
    std::optional<int> older_than;
    if (action == "prune") {
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--older-than" && i + 1 < args.size()) {
                // Stepping i here consumes the value, so the message below names the value and not
                // the option. When the option is repeated, the last value counts.
                older_than = whole_days(args[++i]);
                if (!older_than) {
                    err << "brevant-cull cache: --older-than needs a whole number of days, not '"
                        << terminal_safe(args[i]) << "'\n";
                    return USAGE_ERROR;
                }
            } else {
                err << "brevant-cull cache: unexpected argument '" << terminal_safe(args[i]) << "'\n";
                return USAGE_ERROR;
            }
        }
    } else if (action == "info" || action == "clear") {
        if (args.size() > 1) {
            err << "brevant-cull cache: unexpected argument '" << terminal_safe(args[1]) << "'\n";
            return USAGE_ERROR;
        }
    } else {
        err << "brevant-cull cache: unknown action '" << terminal_safe(action) << "'\n";
        return USAGE_ERROR;
    }

    auto store = cache::FactsStore::open_default();
    // A warning does not end the run; the action is still tried.
    if (const std::string warning = store->warning(); !warning.empty())
        err << "brevant-cull cache: warning: " << terminal_safe(warning) << "\n";
    try {
        if (action == "info") {
            const cache::FactsStore::Info info = store->info();
            out << "Cache: " << terminal_safe(store->file().string()) << "\n"
                << "Entries: " << info.entries << "\n"
                << "Size: " << info.bytes << " bytes (" << megabytes(info.bytes) << ")\n";
        } else if (action == "prune") {
            // older_than has no value unless --older-than was given, which is different from a
            // limit of 0 days.
            out << "Removed: " << store->prune(older_than) << "\n";
        } else {
            out << "Removed: " << store->clear() << "\n";
        }
    } catch (const std::exception& e) {
        err << "brevant-cull cache: " << terminal_safe(e.what()) << "\n";
        return 1;
    }
    // Flushed before the stream is tested, so that a write failing only now still turns the status
    // into 1.
    out.flush();
    return out ? 0 : 1;
}

}  // namespace cull::cli
