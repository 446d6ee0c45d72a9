#pragma once
// The window program's command line: `brevant-photo-culling [FOLDER]`, as a
// desktop's "Open With" gives it, plus --help and --version.
//
// Read before the QApplication exists, so that --help and --version work
// without a display. Plain C++; main thread.
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace cull::app {

struct CommandLine {
    enum class Action { open_window, help, version, usage_error };
    Action action = Action::open_window;
    // The folder to fill in and scan at once; as given (see start_folder).
    std::optional<std::string> folder;
    // For a usage error: what was wrong, one line.
    std::string error;
};

// `args` without the program name. "--" ends the options, so a folder may
// begin with a dash.
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string usage_text();
// The program's and its libraries' versions, Qt's among them.
std::string window_version_text();
// The libraries' part of that for the About box: "\n\nLibraries: libvips
// 8.14.1, LibRaw ..., Exiv2 ..., Qt ...".
QString about_libraries_text();

// The folder a start-up argument names, made absolute (links are not
// resolved): a folder as it is, a file as the folder that holds it (a file
// manager may hand over a photo), anything else as given (the scan then
// reports it like a typed path).
std::string start_folder(const std::string& argument);

}  // namespace cull::app
