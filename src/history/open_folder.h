#pragma once
// Showing a folder in the system's file manager ("Open Learning Folder").
//
// macOS starts "open", other Unix systems "xdg-open", each with the folder as
// its only argument, directly from an argument vector (no shell, so no text
// in the path can change the command), and waits for it to end; its exit
// status is not looked at. Windows asks the shell to open the folder and
// returns at once. Blocks the calling (GUI) thread while the opener runs.
#include <filesystem>
#include <string>

#include "history/outcome.h"

namespace cull::history {

// Opens `path`; the failure text (e.g. the opener is not installed) is for
// the "Could not open folder" box.
Outcome open_folder(const std::filesystem::path& path);

// The text of that box: "Folder location:\n{path}\n\n{error}".
std::string open_folder_failure_text(const std::filesystem::path& path, const std::string& error);

}  // namespace cull::history
