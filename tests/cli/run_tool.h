#pragma once
// Runs the built `brevant-cull` executable with arguments (no shell in
// between, so any bytes may appear in them) and collects its exit status
// and both output streams. For tests of the command-line verbs.
#include <string>
#include <vector>

namespace cull::test {

struct ToolRun {
    int status = -1;  // exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

ToolRun run_tool(const std::vector<std::string>& args);

// The same with standard output sent to `stdout_path` (a device such as
// /dev/full, for instance); `out` then stays empty.
ToolRun run_tool_with_stdout(const std::vector<std::string>& args, const std::string& stdout_path);

// A run of the tool that is sent Ctrl-C (SIGINT) as soon as `trigger` shows
// on its standard error, timed from the signal to its exit. Its standard
// output goes to `stdout_path`.
struct InterruptedRun {
    bool sent = false;          // `trigger` showed and SIGINT went out
    int status = -1;            // exit status; -1 when the tool did not exit normally
    double stop_seconds = -1;   // from SIGINT to the tool's exit; -1 when none was sent
    std::string err;
};

InterruptedRun run_tool_interrupted(const std::vector<std::string>& args, const std::string& trigger,
                                    const std::string& stdout_path = "/dev/null");

}  // namespace cull::test
