/*
 * Starts the tool with fork and execv and gathers its exit status and output. The plain run
 * forwards to the one with a chosen standard output, which lets the child write into temporary
 * files and reads them after it has ended. The interrupted run reads standard error through a pipe
 * while the tool works, so it can send the signal at the right moment. In both, the argument array
 * is built before the fork, and a child that cannot set up its streams or start the tool exits
 * with 127.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/fixtures.h"

namespace cull::test {

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool's path and `args` as execv wants them; lives while it is used.
class ToolArgv {
public:
    explicit ToolArgv(const std::vector<std::string>& args) : strings_{BREVANT_CULL} {
        strings_.insert(strings_.end(), args.begin(), args.end());
        // Pointers are taken only once all strings are in place, as a growing vector moves its
        // strings and would leave earlier pointers dangling.
        for (std::string& s : strings_) pointers_.push_back(s.data());
        // execv finds the end of the list by this null pointer.
        pointers_.push_back(nullptr);
    }
    char* const* argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace

ToolRun run_tool(const std::vector<std::string>& args) { return run_tool_with_stdout(args, {}); }

ToolRun run_tool_with_stdout(const std::vector<std::string>& args, const std::string& stdout_path) {
    TempDir dir;
    const std::string out_path = stdout_path.empty() ? (dir / "out").string() : stdout_path;
    const std::string err_path = (dir / "err").string();
    ToolArgv tool(args);
    char* const* argv = tool.argv();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and stdio buffers the child copied from the test process.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (stdout_path.empty()) run.out = read_all(out_path);
    run.err = read_all(err_path);
    return run;
}

InterruptedRun run_tool_interrupted(const std::vector<std::string>& args, const std::string& trigger,
                                    const std::string& stdout_path) {
    ToolArgv tool(args);
    char* const* argv = tool.argv();

    // The write end has to be closed in the parent, and the child's spare copy too; while one
    // stays open the read loop never sees the end.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(pipe_fds[1], 2) < 0) ::_exit(127);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    InterruptedRun run;
    std::chrono::steady_clock::time_point sent_at;
    char buf[256];
    // Standard error ends when the tool does.
    for (ssize_t got; (got = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) {
        run.err.append(buf, static_cast<std::size_t>(got));
        // The whole text so far is searched because the trigger may be split over two reads; the
        // flag limits it to one signal.
        if (!run.sent && run.err.find(trigger) != std::string::npos) {
            ::kill(pid, SIGINT);
            sent_at = std::chrono::steady_clock::now();
            run.sent = true;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (run.sent)
        run.stop_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent_at).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace cull::test
