#pragma once
// Showing a folder in the system's file manager ("Open Learning Folder").
//
// macOS starts "open", other Unix systems "xdg-open", each with the folder as
// its only argument, directly from an argument vector (no shell, so no text
// in the path can change the command), and waits for it to end; its exit
// status is not looked at. Windows asks the shell to open the folder and
// returns at once.
//
// The window starts the opener with start_open_folder and leaves the wait
// (the reaping of the child) to a worker thread; open_folder does both on
// the calling thread.
#include <filesystem>
#include <functional>
#include <string>

#include "base/outcome.h"

namespace cull::base {

// A started opener. `reap`, when set, waits for the opener to end; call it
// exactly once, on any thread (a child never reaped stays a zombie).
struct StartedOpener {
    Outcome outcome;
    std::function<void()> reap;
};

// Starts the opener for `path` without waiting for it. Any thread.
StartedOpener start_open_folder(const std::filesystem::path& path);

// Opens `path` and waits for the opener; the failure text (e.g. the opener is not installed) is for
// the "Could not open folder" box.
Outcome open_folder(const std::filesystem::path& path);

// The text of that box: "Folder location:\n{path}\n\n{error}".
std::string open_folder_failure_text(const std::filesystem::path& path, const std::string& error);

}  // namespace cull::base
