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

}  // namespace cull::test
