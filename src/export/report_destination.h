#pragma once
// Checking a report path that a person typed (the tool's --report).
//
// Writing the report replaces the file at its path. A mistyped path must not
// destroy a photo, turn /dev/null into a regular file, or replace a symbolic
// link by a file. So the path is resolved first: symbolic links are followed
// to the file they lead to (that file is then replaced, the link stays), and
// anything at the end other than a regular file or nothing at all is refused.
// Any thread; reads the file system only.
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace cull::exporting {

// A report path that must not be written; what() says why in a sentence.
class ReportPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file that writing a report at `path` should create or replace: `path`
// itself, or where its chain of symbolic links ends (relative links read
// from the link's own folder). The file need not exist yet; its folder is
// not checked here. Throws ReportPathError when that file exists and is not
// a regular file (a folder, a device, a pipe, a socket), or when the links
// loop or nest too deeply.
std::filesystem::path report_destination(const std::filesystem::path& path);

// The photo of `photos` that is the same file as `destination` (same device
// and inode, so hard links and links to a photo count), or the empty path.
// A destination that does not exist is none of them.
std::filesystem::path same_file_among(const std::filesystem::path& destination,
                                      const std::vector<std::filesystem::path>& photos);

}  // namespace cull::exporting
