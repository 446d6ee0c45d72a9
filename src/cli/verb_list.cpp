// `brevant-cull list [-0|--null] FOLDER`: prints what a scan of FOLDER reads,
// in the order it reads it. A folder that does not exist lists nothing,
// exactly as a scan finds nothing there.
#include <filesystem>

#include "cli/terminal_text.h"
#include "cli/verbs.h"
#include "input/discovery.h"

namespace cull::cli {

int run_list(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    bool null_separated = false;
    std::span<const std::string> operands = args;
    while (!operands.empty()) {
        const std::string& arg = operands.front();
        if (arg == "--") {
            operands = operands.subspan(1);
            break;
        }
        if (arg == "-0" || arg == "--null") {
            null_separated = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            err << "brevant-cull list: unknown option '" << terminal_safe(arg) << "'\n";
            return USAGE_ERROR;
        } else {
            break;
        }
        operands = operands.subspan(1);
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
    for (const std::filesystem::path& photo : input::find_images(operands.front())) {
        if (null_separated)
            out << photo.native() << '\0';
        else
            out << terminal_safe(photo.native()) << '\n';
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace cull::cli
