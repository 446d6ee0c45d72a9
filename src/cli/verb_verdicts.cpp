// `brevant-cull verdicts FOLDER [--json] [--pairs together|separate]` and
// `brevant-cull verdicts FOLDER --set pick|reject|none|stars=N|label=COLOUR FILE...`
//
// Lists the reviewer's verdicts on the photos a scan of FOLDER reads, in the
// order it reads them; or changes one part of the verdict on each FILE and
// appends the new verdicts to the journal in one write. Every FILE is looked
// at before anything is written, so a missing one leaves the journal as it
// was.
//
// A RAW+JPEG pair is one photo, as in the window: its verdict is its RAW's
// line, or its JPEG's while the RAW has none; it is listed once, under the
// RAW, and --set on the JPEG sets the RAW. --pairs separate takes every file
// as a photo of its own.
#include <charconv>
#include <map>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/pairing.h"
#include "cli/data_file.h"
#include "cli/pairs_option.h"
#include "cli/terminal_text.h"
#include "cli/verbs.h"
#include "history/decision_book.h"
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

struct VerdictsArgs {
    std::string folder;
    bool json = false;
    bool pairs = true;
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
            options_done = true;
        } else if (!options_done && arg == "--json") {
            a.json = true;
        } else if (!options_done && arg == "--pairs") {
            if (i + 1 >= args.size()) {
                err << "brevant-cull verdicts: --pairs needs a value\n";
                return std::nullopt;
            }
            const std::optional<bool> together = parse_pairs_option("verdicts", args[++i], err);
            if (!together) return std::nullopt;
            a.pairs = *together;
        } else if (!options_done && arg == "--set") {
            if (i + 1 >= args.size()) {
                err << "brevant-cull verdicts: --set needs a value\n";
                return std::nullopt;
            }
            if (a.change) {
                err << "brevant-cull verdicts: --set given twice\n";
                return std::nullopt;
            }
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

// Whether the journal holds a line, of any verdict, for this file.
bool has_line(const history::VerdictBook& book, const std::optional<history::FileIdentity>& file) {
    return file && book.line_for(file->path) != nullptr;
}

// The pair's files, when `file` is a RAW or a JPEG of one (both rules of
// pairing.h, the pictures compared only when `check` says it matters).
struct Pair {
    fs::path raw;
    fs::path companion;
};

class PairFinder {
public:
    // `file` is a canonical path. `check(raw, companion)` says whether the
    // pictures need comparing; a pair it declines is taken as none.
    template <class Check>
    std::optional<Pair> pair_of(const fs::path& file, Check check) {
        const fs::path folder = file.parent_path();
        auto listed = folders_.find(folder);
        if (listed == folders_.end()) {
            Listing l;
            for (fs::path& p : input::find_images(folder))
                if (p.parent_path() == folder) l.files.push_back(std::move(p));
            l.pairs = analysis::name_pairs(l.files);
            listed = folders_.emplace(folder, std::move(l)).first;
        }
        const Listing& l = listed->second;
        for (const analysis::FilePair& pair : l.pairs) {
            const fs::path& raw = l.files[pair.raw];
            const fs::path& companion = l.files[pair.companion];
            if (raw.filename() != file.filename() && companion.filename() != file.filename()) continue;
            if (!check(raw, companion) || !analysis::same_picture(raw, companion)) return std::nullopt;
            return Pair{raw, companion};
        }
        return std::nullopt;
    }

private:
    struct Listing {
        std::vector<fs::path> files;
        std::vector<analysis::FilePair> pairs;
    };
    std::map<fs::path, Listing> folders_;
};

int list_verdicts(const VerdictsArgs& a, std::ostream& out, std::ostream& err) {
    const std::optional<history::VerdictBook> book =
        read_journal(data_file_path(history::VERDICT_JOURNAL_NAME), err);
    if (!book) return 1;
    const std::vector<fs::path> photos = input::find_images(a.folder);
    std::vector<std::optional<history::FileIdentity>> files;
    files.reserve(photos.size());
    for (const fs::path& photo : photos) files.push_back(history::file_identity(photo));
    // A pair is listed under its RAW; its JPEG's own line matters only while
    // the RAW has none, so only such pairs have their pictures compared.
    std::vector<std::optional<std::size_t>> raw_of(photos.size());
    std::vector<std::optional<std::size_t>> companion_of(photos.size());
    if (a.pairs) {
        for (const analysis::FilePair& pair : analysis::name_pairs(photos)) {
            if (!has_line(*book, files[pair.companion])) continue;
            if (!analysis::same_picture(photos[pair.raw], photos[pair.companion])) continue;
            raw_of[pair.companion] = pair.raw;
            companion_of[pair.raw] = pair.companion;
        }
    }
    bool first = true;
    if (a.json) out << "[";
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const fs::path& photo = photos[i];
        if (raw_of[i]) continue;
        std::size_t source = i;
        if (companion_of[i] && !has_line(*book, files[i])) source = *companion_of[i];
        const std::optional<history::FileIdentity>& identity = files[source];
        if (!identity) continue;
        const auto found = book->find(*identity);
        if (!found) continue;
        if (a.json) {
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
    const base::PathResult journal = history::verdict_journal();
    if (!journal.ok()) {
        err << "brevant-cull verdicts: " << terminal_safe(journal.error) << "\n";
        return 1;
    }
    std::optional<history::VerdictBook> book = read_journal(journal.path, err);
    if (!book) return 1;

    // Every file first: one that cannot be read stops the call before any
    // line is written. A pair's JPEG stands for its RAW, which takes the line.
    struct Target {
        history::FileIdentity file;                      // the line's
        std::optional<history::FileIdentity> companion;  // the pair's JPEG, when it is one
        bool named_companion = false;                    // FILE was the JPEG
    };
    std::vector<Target> targets;
    PairFinder pairs;
    bool all_found = true;
    for (const std::string& file : a.files) {
        std::optional<history::FileIdentity> identity = history::file_identity(fs::absolute(file));
        if (!identity) {
            err << "brevant-cull verdicts: cannot read " << terminal_safe(file)
                << ": not an existing, readable file\n";
            all_found = false;
            continue;
        }
        Target target{*identity, std::nullopt, false};
        if (a.pairs) {
            const fs::path named = identity->path;
            // From the RAW's side the pair matters only while the RAW has no
            // line and its JPEG has one.
            const auto check = [&](const fs::path&, const fs::path& companion) {
                return companion.filename() == named.filename() ||
                       (!has_line(*book, identity) && has_line(*book, history::file_identity(companion)));
            };
            if (const std::optional<Pair> pair = pairs.pair_of(named, check)) {
                std::optional<history::FileIdentity> raw = history::file_identity(pair->raw);
                std::optional<history::FileIdentity> companion = history::file_identity(pair->companion);
                if (!raw || !companion) {
                    err << "brevant-cull verdicts: cannot read " << terminal_safe(pair->raw.string())
                        << ", the RAW of " << terminal_safe(file) << "\n";
                    all_found = false;
                    continue;
                }
                target = Target{*raw, *companion, pair->companion.filename() == named.filename()};
            }
        }
        targets.push_back(std::move(target));
    }
    if (!all_found) {
        err << "brevant-cull verdicts: nothing written\n";
        return 1;
    }

    const std::string folder = history::DecisionBook::folder_key(a.folder);
    const std::string time = history::verdict_time_now();
    std::vector<history::VerdictLine> lines;
    for (const Target& target : targets) {
        // A file named twice takes both changes, in order. A pair's verdict
        // is its JPEG's while its RAW has no line.
        auto found = book->find(target.file);
        if (target.companion && !book->line_for(target.file.path)) found = book->find(*target.companion);
        Verdict verdict = found ? found->verdict : Verdict{};
        a.change->apply(verdict);
        history::VerdictLine line{target.file, verdict, folder, time};
        book->add(line);
        lines.push_back(std::move(line));
    }
    const base::Outcome written = history::append_verdicts(journal.path, lines);
    if (!written) {
        err << "brevant-cull verdicts: " << terminal_safe(written.error) << "\n";
        return 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = text_line(a.files[i], lines[i].verdict, false);
        if (targets[i].named_companion)
            text.insert(text.size() - 1, "\t(given to its RAW, " +
                                             terminal_safe(fs::path(lines[i].file.path).filename().string()) + ")");
        out << text;
    }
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
