// `brevant-cull verdicts FOLDER [--json]` and
// `brevant-cull verdicts FOLDER --set pick|reject|none|stars=N|label=COLOUR FILE...`
//
// Lists the reviewer's verdicts on the photos a scan of FOLDER reads, in the
// order it reads them; or changes one part of the verdict on each FILE and
// appends the new verdicts to the journal in one write. Every FILE is looked
// at before anything is written, so a missing one leaves the journal as it
// was.
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/data_file.h"
#include "cli/terminal_text.h"
#include "cli/verbs.h"
#include "history/json_line.h"
#include "history/verdict_journal.h"
#include "input/discovery.h"
#include "metadata/shooting_data.h"

namespace cull::cli {
namespace {

namespace fs = std::filesystem;
using history::Verdict;

// Turns the arguments into one checked request, then either reports what the journal holds or adds
// to it. Argument mistakes are caught before the file system is touched. Both routes load the
// journal into a VerdictBook and look photos up by file identity, not by path text. The writing
// route lays the one changed part over the verdict found there, keeps the book in step as it goes,
// and appends to the journal last.
constexpr const char* EARLIER_VERSION_NOTE = "(given to an earlier version)";

// The one part of a verdict that --set changes.
struct Change {
    // Tells which of the three fields below counts; the other two keep their defaults and are not
    // read.
    enum class Part { flag, stars, label } part = Part::flag;
    history::Flag flag = history::Flag::none;
    int stars = 0;
    history::ColorLabel label = history::ColorLabel::none;

    // Assigns the chosen field alone, so the other parts of the verdict survive: label=Red on a
    // pick with 3 stars leaves the pick and the stars.
    void apply(Verdict& v) const {
        switch (part) {
        case Part::flag: v.flag = flag; break;
        case Part::stars: v.stars = stars; break;
        case Part::label: v.label = label; break;
        }
    }
};

// A flag word is tried first and needs no change to `part`, which starts as flag; stars and labels
// are told apart by their prefix.
std::optional<Change> parse_change(std::string_view text) {
    Change c;
    if (const auto flag = history::parse_flag(text)) {
        c.flag = *flag;
        return c;
    }
    constexpr std::string_view STARS = "stars=";
    constexpr std::string_view LABEL = "label=";
    if (text.substr(0, STARS.size()) == STARS) {
        const std::string_view digits = text.substr(STARS.size());
        int n = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // from_chars stops at the first character that is no digit, so the end check is what
        // refuses "stars=3x". "stars=-1" does parse and falls to the range check.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || n < 0 ||
            n > history::MAX_STARS)
            return std::nullopt;
        c.part = Change::Part::stars;
        c.stars = n;
        return c;
    }
    if (text.substr(0, LABEL.size()) == LABEL) {
        const std::string_view name = text.substr(LABEL.size());
        const auto label = history::parse_label(name);
        // The empty name is refused here, whatever parse_label makes of it; a label is cleared
        // with label=none.
        if (name.empty() || !label) return std::nullopt;
        c.part = Change::Part::label;
        c.label = *label;
        return c;
    }
    return std::nullopt;
}

// After parse_args, `files` is non-empty exactly when `change` is set, and `json` is true only
// without a change.
struct VerdictsArgs {
    std::string folder;
    bool json = false;
    std::optional<Change> change;
    std::vector<std::string> files;
};

std::optional<VerdictsArgs> parse_args(std::span<const std::string> args, std::ostream& err) {
    VerdictsArgs a;
    bool have_folder = false;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options_done && arg == "--") {
            // Lets a folder or file whose name starts with '-' be given; a lone "-" counts as a
            // name even without this.
            options_done = true;
        } else if (!options_done && arg == "--json") {
            a.json = true;
        } else if (!options_done && arg == "--set") {
            if (i + 1 >= args.size()) {
                err << "brevant-cull verdicts: --set needs a value\n";
                return std::nullopt;
            }
            // A Change holds one part, so setting a flag and stars takes two runs.
            if (a.change) {
                err << "brevant-cull verdicts: --set given twice\n";
                return std::nullopt;
            }
            // Stepping `i` consumes the value, so it is never taken for an option or a name:
            // "--set --json" fails as a bad value. The message below relies on `i` already
            // standing on it.
            a.change = parse_change(args[++i]);
            if (!a.change) {
                err << "brevant-cull verdicts: --set takes pick, reject, none, stars=0..5 or "
                       "label=Red|Yellow|Green|Blue|Purple|none, not '"
                    << terminal_safe(args[i]) << "'\n";
                return std::nullopt;
            }
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            err << "brevant-cull verdicts: unknown option " << terminal_safe(arg) << "\n";
            return std::nullopt;
        } else if (!have_folder) {
            // The first name is the folder and later ones are files, wherever the options stand
            // between them.
            a.folder = arg;
            have_folder = true;
        } else {
            a.files.push_back(arg);
        }
    }
    if (!have_folder) {
        err << "brevant-cull verdicts: no folder given\n";
        return std::nullopt;
    }
    // The combinations are checked after the loop because options may come in any order.
    if (a.change && a.json) {
        err << "brevant-cull verdicts: --json lists verdicts; it does not go with --set\n";
        return std::nullopt;
    }
    if (a.change && a.files.empty()) {
        err << "brevant-cull verdicts: --set needs at least one FILE\n";
        return std::nullopt;
    }
    if (!a.change && !a.files.empty()) {
        err << "brevant-cull verdicts: FILE arguments go with --set only\n";
        return std::nullopt;
    }
    return a;
}

// The journal as it is now; an empty book when there is none (or no data
// folder to hold one). No value after saying why it cannot be read.
std::optional<history::VerdictBook> read_journal(const fs::path& journal, std::ostream& err) {
    if (journal.empty()) return history::VerdictBook{};
    std::string error;
    std::optional<history::VerdictBook> book = history::VerdictBook::read(journal, &error);
    if (!book) err << "brevant-cull verdicts: cannot read the verdict journal: " << terminal_safe(error) << "\n";
    return book;
}

std::string text_line(const std::string& path, const Verdict& verdict, bool earlier_version) {
    std::string line = terminal_safe(path) + "\t" + history::verdict_text(verdict);
    if (earlier_version) line += std::string("\t") + EARLIER_VERSION_NOTE;
    return line + "\n";
}

std::string json_object(const std::string& path, const Verdict& verdict, bool earlier_version) {
    // A file name may hold any bytes, but JSON text must be valid UTF-8.
    return "{\"path\": " + history::json_string(metadata::valid_utf8(path)) +
           ", \"flag\": " + history::json_string(history::flag_text(verdict.flag)) +
           ", \"stars\": " + std::to_string(verdict.stars) +
           ", \"label\": " + history::json_string(history::label_text(verdict.label)) +
           ", \"earlier_version\": " + (earlier_version ? "true" : "false") + "}";
}

int list_verdicts(const VerdictsArgs& a, std::ostream& out, std::ostream& err) {
    const std::optional<history::VerdictBook> book =
        read_journal(data_file_path(history::VERDICT_JOURNAL_NAME), err);
    // Leaves before the opening bracket is printed, so a failed read gives no half-finished array.
    if (!book) return 1;
    bool first = true;
    if (a.json) out << "[";
    for (const fs::path& photo : input::find_images(a.folder)) {
        const std::optional<history::FileIdentity> identity = history::file_identity(photo);
        // A photo without an identity or a verdict is passed over silently and does not change the
        // exit status.
        if (!identity) continue;
        const auto found = book->find(*identity);
        if (!found) continue;
        if (a.json) {
            // The separator goes before each object, so no comma trails the last; with no verdicts
            // the output is "[]".
            out << (first ? "\n  " : ",\n  ") << json_object(photo.native(), found->verdict, found->earlier_version);
        } else {
            out << text_line(photo.native(), found->verdict, found->earlier_version);
        }
        first = false;
    }
    if (a.json) out << (first ? "]\n" : "\n]\n");
    out.flush();
    return out ? 0 : 1;
}

int set_verdicts(const VerdictsArgs& a, std::ostream& out, std::ostream& err) {
    // Unlike listing, which takes a missing journal path as no verdicts, writing needs a real path
    // and stops without one.
    const base::PathResult journal = history::verdict_journal();
    if (!journal.ok()) {
        err << "brevant-cull verdicts: " << terminal_safe(journal.error) << "\n";
        return 1;
    }
    std::optional<history::VerdictBook> book = read_journal(journal.path, err);
    if (!book) return 1;

    // Every file first: one that cannot be read stops the call before any line is written.
    std::vector<history::FileIdentity> identities;
    bool all_found = true;
    for (const std::string& file : a.files) {
        // A relative FILE is resolved against the current directory, not against FOLDER.
        std::optional<history::FileIdentity> identity = history::file_identity(fs::absolute(file));
        if (!identity) {
            err << "brevant-cull verdicts: cannot read " << terminal_safe(file)
                << ": not an existing, readable file\n";
            // The loop goes on, so one run names all the unreadable files.
            all_found = false;
            continue;
        }
        identities.push_back(std::move(*identity));
    }
    if (!all_found) {
        err << "brevant-cull verdicts: nothing written\n";
        return 1;
    }

    const std::string time = history::verdict_time_now();
    std::vector<history::VerdictLine> lines;
    for (const history::FileIdentity& identity : identities) {
        // A file named twice takes both changes, in order.
        const auto found = book->find(identity);
        // A verdict given to an earlier version of the file serves as the base too, and is then
        // recorded under the present identity.
        Verdict verdict = found ? found->verdict : Verdict{};
        a.change->apply(verdict);
        history::VerdictLine line{identity, verdict, a.folder, time};
        // Has to come before the move below, which empties `line`.
        book->add(line);
        lines.push_back(std::move(line));
    }
    const base::Outcome written = history::append_verdicts(journal.path, lines);
    if (!written) {
        err << "brevant-cull verdicts: " << terminal_safe(written.error) << "\n";
        return 1;
    }
    // Printed only once the append has succeeded. The indexes match because a file without an
    // identity has already ended the call. A failed print still returns 1, though the journal has
    // been written.
    for (std::size_t i = 0; i < lines.size(); ++i) out << text_line(a.files[i], lines[i].verdict, false);
    out.flush();
    return out ? 0 : 1;
}

}  // namespace

int run_verdicts(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const std::optional<VerdictsArgs> a = parse_args(args, err);
    if (!a) return USAGE_ERROR;
    return a->change ? set_verdicts(*a, out, err) : list_verdicts(*a, out, err);
}

}  // namespace cull::cli
