/*
 * Hands a folder to the system's file manager and reports whether that could be started. Starting
 * and waiting are separate: the caller gets the outcome at once, with a function that waits for
 * the child if there is one.
 */
#include "base/open_folder.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstring>

#if !defined(_WIN32)
// POSIX leaves this declaration to the program; it passes our environment on to the opener.
extern char** environ;
#endif

namespace cull::base {

namespace {

#if defined(__APPLE__)
constexpr const char* OPENER = "open";
#else
constexpr const char* OPENER = "xdg-open";
#endif

}  // namespace

StartedOpener start_open_folder(const std::filesystem::path& path) {
#if defined(_WIN32)
    auto code = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code <= 32)
        return {Outcome::failure("The shell could not open the folder (error " + std::to_string(code) + ")."), {}};
    return {Outcome::success(), {}};
#else
    // argv needs writable characters, so the constant and the path are copied into local strings
    // that outlive the spawn call.
    std::string opener = OPENER;
    std::string target = path.string();
    char* argv[] = {opener.data(), target.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks the opener up on PATH and reports a missing one.
    int err = ::posix_spawnp(&pid, OPENER, nullptr, nullptr, argv, environ);
    if (err != 0)
        return {Outcome::failure(std::string("Could not start ") + OPENER + ": " + std::strerror(err)), {}};
    return {Outcome::success(), [pid] {
                int status = 0;
                // A signal can interrupt waitpid before the child has ended; only then is the wait
                // repeated.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }};
#endif
}

Outcome open_folder(const std::filesystem::path& path) {
    StartedOpener started = start_open_folder(path);
    if (started.reap) started.reap();
    return started.outcome;
}

std::string open_folder_failure_text(const std::filesystem::path& path, const std::string& error) {
    return "Folder location:\n" + path.string() + "\n\n" + error;
}

}  // namespace cull::base
