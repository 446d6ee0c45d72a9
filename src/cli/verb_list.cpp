// `brevant-cull list [-0|--null] [--pairs] FOLDER`: prints what a scan of
// FOLDER reads, in the order it reads it. A folder that does not exist lists
// nothing, exactly as a scan finds nothing there. With --pairs, a RAW+JPEG
// pair's companion (analysis/pairing.h: the name rule and the same-picture
// check) is marked after a tab: "(companion of IMG_0001.CR2)". -0 gives the
// paths alone, for programs that take one path per NUL (xargs -0), so it
// does not go with --pairs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/pairing.h"
#include "cli/terminal_text.h"
#include "cli/verbs.h"
#include "input/discovery.h"

namespace cull::cli {

int run_list(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    bool null_separated = false;
    bool mark_pairs = false;
    std::span<const std::string> operands = args;
    while (!operands.empty()) {
        const std::string& arg = operands.front();
        if (arg == "--") {
            operands = operands.subspan(1);
            break;
        }
        if (arg == "-0" || arg == "--null") {
            null_separated = true;
        } else if (arg == "--pairs") {
            mark_pairs = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            err << "brevant-cull list: unknown option '" << terminal_safe(arg) << "'\n";
            return USAGE_ERROR;
        } else {
            break;
        }
        operands = operands.subspan(1);
    }
    if (null_separated && mark_pairs) {
        err << "brevant-cull list: -0 gives the paths alone and --pairs marks lines for reading; use one or the "
               "other\n";
        return USAGE_ERROR;
    }
    if (operands.size() != 1) {
        err << "brevant-cull list: expected one FOLDER, got " << operands.size() << " arguments\n";
        return USAGE_ERROR;
    }
    // With -0 each path is written as its exact bytes and ended by a NUL, for
    // programs (any name survives, a line break included). One per line
    // otherwise, with control characters made visible so a name cannot
    // drive the terminal; other bytes, UTF-8 or not, stay as the file system
    // holds them.
    const std::vector<std::filesystem::path> photos = input::find_images(operands.front());
    std::vector<std::optional<std::size_t>> raw_of(photos.size());
    if (mark_pairs) {
        if (auto found = analysis::find_companions(photos, 0)) raw_of = std::move(*found);
    }
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const std::filesystem::path& photo = photos[i];
        if (null_separated) {
            out << photo.native() << '\0';
            continue;
        }
        out << terminal_safe(photo.native());
        if (raw_of[i]) out << "\t(companion of " << terminal_safe(photos[*raw_of[i]].filename().native()) << ")";
        out << '\n';
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace cull::cli
