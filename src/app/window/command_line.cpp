/*
 * Turns the arguments into one CommandLine value, supplies the usage and version texts, and makes
 * the folder argument an absolute path to a folder.
 */
#include "app/window/command_line.h"

#include <QtGlobal>

#include <filesystem>
#include <system_error>

#include "metadata/library_versions.h"

namespace cull::app {

// `args` must leave out the program name, which would be taken for the folder. Arguments are read
// in order and the first help, version or error decides: "a --help" gives help, but "a b --help"
// is a usage error at b.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    bool options_ended = false;
    for (const std::string& arg : args) {
        if (!options_ended && arg == "--") {
            options_ended = true;
        } else if (!options_ended && (arg == "-h" || arg == "--help")) {
            return CommandLine{CommandLine::Action::help, std::nullopt, {}};
        } else if (!options_ended && arg == "--version") {
            return CommandLine{CommandLine::Action::version, std::nullopt, {}};
        } else if (!options_ended && arg.size() > 1 && arg.front() == '-') {
            // A lone "-" is too short to be an option and counts as a folder; after "--", so does
            // a name such as "-x".
            return CommandLine{CommandLine::Action::usage_error, std::nullopt, "unknown option '" + arg + "'"};
        } else if (line.folder) {
            return CommandLine{CommandLine::Action::usage_error, std::nullopt, "only one folder can be opened"};
        } else if (arg.empty()) {
            return CommandLine{CommandLine::Action::usage_error, std::nullopt, "the folder is empty text"};
        } else {
            line.folder = arg;
        }
    }
    return line;
}

std::string usage_text() {
    return "usage: brevant-photo-culling [FOLDER]\n"
           "       brevant-photo-culling --help | --version\n"
           "\n"
           "Opens the photo culling window. With FOLDER (or a photo inside it), the folder\n"
           "field holds it and its scan starts at once.\n"
           "\n"
           "  -h, --help  show this text\n"
           "  --version   show the versions of the program and of its libraries\n";
}

std::string window_version_text() {
    return metadata::version_text("brevant-photo-culling", {{"Qt", qVersion()}});
}

QString about_libraries_text() {
    QString text = QStringLiteral("\n\nLibraries:");
    std::vector<metadata::LibraryVersion> libraries = metadata::photo_library_versions();
    // qVersion() gives the Qt loaded at run time, which can differ from the one compiled against.
    libraries.push_back({"Qt", qVersion()});
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        text += (i == 0 ? QStringLiteral(" ") : QStringLiteral(", ")) +
                QString::fromStdString(libraries[i].name + " " + libraries[i].version);
    }
    return text;
}

std::string start_folder(const std::string& argument) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(argument), ec);
    if (ec) return argument;
    // Comes before the trailing separator is cut, because normalising can leave one: "/a/b/."
    // becomes "/a/b/".
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();  // "/a/b/" -> "/a/b"
    // A photo gives its folder: "/a/b/x.jpg" becomes "/a/b". For a path that does not exist the
    // test is false, and the path is returned as it stands.
    if (fs::is_regular_file(path, ec)) path = path.parent_path();
    return path.string();
}

}  // namespace cull::app
