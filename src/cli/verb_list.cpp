// `brevant-cull list FOLDER`: prints what a scan of FOLDER reads, in the
// order it reads it. A folder that does not exist lists nothing, exactly as
// a scan finds nothing there.
#include <filesystem>

#include "cli/verbs.h"
#include "input/discovery.h"

namespace cull::cli {

int run_list(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::span<const std::string> operands = args;
    if (!operands.empty() && operands.front() == "--") {
        operands = operands.subspan(1);
    } else if (!operands.empty() && operands.front().size() > 1 && operands.front()[0] == '-') {
        err << "brevant-cull list: unknown option '" << operands.front() << "'\n";
        return USAGE_ERROR;
    }
    if (operands.size() != 1) {
        err << "brevant-cull list: expected one FOLDER, got " << operands.size() << " arguments\n";
        return USAGE_ERROR;
    }
    // Paths are written as their bytes, so names that are not UTF-8 come out
    // exactly as the file system holds them.
    for (const std::filesystem::path& photo : input::find_images(operands.front())) {
        out << photo.native() << '\n';
    }
    out.flush();
    if (!out) {
        err << "brevant-cull list: could not write the listing\n";
        return 1;
    }
    return 0;
}

}  // namespace cull::cli
