// brevant-cull: the headless tool for batch work and measurements. The first
// argument names a verb; the rest go to the verb.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/checked_output.h"
#include "cli/terminal_text.h"
#include "cli/verbs.h"
#include "metadata/library_versions.h"

namespace {

using namespace cull::cli;

// A verb is reachable only through its row in the table below: dispatch looks it up by name, and
// both help forms and the usage line after a mistake are built from the same row, so a changed
// option needs its text changed here too.
struct Verb {
    std::string_view name;
    std::string_view synopsis;  // the arguments, as shown in the usage text
    std::string_view summary;
    // Gets the arguments after the verb's own name and the two output streams; what it returns
    // becomes the exit status, with USAGE_ERROR also making dispatch print the synopsis.
    VerbFunction run;
};

// One row per verb.
constexpr std::array VERBS = {
    Verb{"list", "list [-0|--null] [--pairs] FOLDER",
         "print the photos below FOLDER, one path per line, in the order a scan reads them "
         "(control characters shown escaped; with -0 each exact path ends with a NUL instead; "
         "--pairs, not with -0, marks each RAW+JPEG pair's JPEG with a tab and \"(companion of RAW)\")",
         run_list},
    Verb{"analyze",
         "analyze FOLDER [--profile LABEL] [--report FILE.csv] [--jobs N] [--no-cache] "
         "[--max-megapixels N] [--pairs together|separate]",
         "analyse the photos below FOLDER, print the category counts and groups, and write the "
         "CSV report with --report (N worker threads, 0 for all cores; --no-cache measures every "
         "photo afresh and keeps nothing; photos above N megapixels, 250 unless given, are "
         "recorded as undecodable without decoding; --pairs separate analyses the RAW and the "
         "JPEG of a RAW+JPEG pair as two photos instead of one)",
         run_analyze},
    Verb{"export",
         "export FOLDER [--profile LABEL] [--output DIR] [--no-xmp | --embed-xmp] [--by-verdict] "
         "[--no-cache] [--max-megapixels N] [--pairs together|separate]",
         "analyse the photos below FOLDER, copy them into the sorted output folder "
         "(FOLDER/_TamselAI_Output unless DIR is given) with an XMP sidecar for each copy "
         "(rating, label, keywords, the reviewer's decisions from the learning history and "
         "verdicts from the verdict journal), print what was copied and where the report is "
         "(--no-xmp: no XMP; --embed-xmp: the packet inside JPEG, TIFF, PNG and WebP copies "
         "instead of a sidecar; --by-verdict: rejected photos into Rejects, picked ones and the "
         "reviewer's picks into Top Picks, overruled AI picks into Alternates)",
         run_export},
    Verb{"verdicts",
         "verdicts FOLDER [--json] [--pairs together|separate] | "
         "verdicts FOLDER --set pick|reject|none|stars=N|label=COLOUR [--pairs together|separate] FILE...",
         "list the reviewer's verdicts on the photos below FOLDER (one \"path<TAB>verdict\" line "
         "each, or a JSON array with --json); with --set change that part of each FILE's verdict "
         "(stars 0-5, label Red, Yellow, Green, Blue, Purple or none) and append it to the journal; "
         "a RAW+JPEG pair is one photo, listed and set as its RAW, unless --pairs separate",
         run_verdicts},
    Verb{"info", "info [--json] FILE...",
         "print each photo's shooting data (camera, lens, focal length, exposure time, aperture, "
         "ISO, exposure compensation, capture time), its recorded size and the clipped shares of "
         "its display image; --json prints one JSON object per file and line",
         run_info},
    Verb{"cache", "cache info | prune [--older-than DAYS] | clear",
         "show where the measurement cache is, its size and entry count; drop the entries of "
         "photos that are gone or changed (or older than DAYS days); or empty it",
         run_cache},
};

// The stream is a parameter because requested help goes to standard output, while the same text
// after a mistake goes to standard error and stays out of piped results.
void print_usage(std::ostream& out) {
    out << "usage: brevant-cull VERB [ARGUMENTS]\n"
           "       brevant-cull --help | --version\n\nverbs:\n";
    // The longest synopsis sets the column, so the subtraction below cannot wrap round under zero:
    // beside a 150-byte synopsis, a 21-byte one is followed by 150 - 21 + 2 = 131 spaces.
    std::size_t width = 0;
    for (const Verb& verb : VERBS) width = std::max(width, verb.synopsis.size());
    for (const Verb& verb : VERBS) {
        out << "  " << verb.synopsis << std::string(width - verb.synopsis.size() + 2, ' ')
            << verb.summary << '\n';
    }
}

// Turns the arguments, program name already removed, into an exit status. The help and version
// words are tested before the table, so a verb given one of those names would never run.
int dispatch(const std::vector<std::string>& args) {
    if (args.empty()) {
        print_usage(std::cerr);
        return USAGE_ERROR;
    }
    const std::string& name = args.front();
    if (name == "-h" || name == "--help" || name == "help") {
        print_usage(std::cout);
        return 0;
    }
    if (name == "--version") {
        std::cout << cull::metadata::version_text("brevant-cull");
        return 0;
    }
    for (const Verb& verb : VERBS) {
        if (verb.name != name) continue;
        // A view into `args`, not a copy. With the verb alone it starts one past the last element
        // and has length 0, which is valid.
        const std::span<const std::string> rest(args.data() + 1, args.size() - 1);
        // Help is answered here only when it is the sole argument; in "export DIR --help" the
        // option reaches the verb like any other.
        if (rest.size() == 1 && (rest.front() == "-h" || rest.front() == "--help")) {
            std::cout << "usage: brevant-cull " << verb.synopsis << "\n  " << verb.summary
                      << '\n';
            return 0;
        }
        const int status = verb.run(rest, std::cout, std::cerr);
        if (status == USAGE_ERROR) std::cerr << "usage: brevant-cull " << verb.synopsis << '\n';
        return status;
    }
    // The name is whatever was typed, so control characters are escaped: an ESC byte appears as
    // \e.
    std::cerr << "brevant-cull: unknown verb '" << terminal_safe(name) << "'\n\n";
    print_usage(std::cerr);
    return USAGE_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the first input or output on the standard streams. From here on, output
    // through C stdio would no longer keep its order with std::cout.
    std::ios::sync_with_stdio(false);
    // Skips the program name; with an argc of 0 both ends are `argv`, the list is empty and
    // dispatch prints the usage.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Every verb's output goes through a buffer that keeps the cause of a
    // failed write, so a full disk is reported instead of a silent exit.
    CheckedFdBuffer stdout_buffer(STDOUT_FILENO);
    // std::cout outlives this local buffer, so its old buffer is kept to be put back before main
    // returns.
    std::streambuf* const previous = std::cout.rdbuf(&stdout_buffer);
    int status = dispatch(args);
    // Short output may still sit wholly in the buffer, so a full disk can first show at this
    // flush; the error is read only after it.
    std::cout.flush();
    std::cout.rdbuf(previous);
    // Asks the buffer, not the stream, since setting rdbuf has just cleared std::cout's error
    // bits.
    if (stdout_buffer.error() != 0) {
        std::cerr << "brevant-cull: could not write to standard output: "
                  << stdout_buffer.error_text() << "\n";
        // Only a success is turned into 1; a status the verb set itself, such as 130 after Ctrl-C,
        // is kept.
        if (status == 0) status = 1;
    }
    return status;
}
