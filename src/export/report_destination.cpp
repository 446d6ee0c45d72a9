/*
 * Follows a path link by link until it reaches a regular file or a name with nothing at it, and
 * returns that path; anything else ends in ReportPathError. A second function compares device and
 * inode numbers to find the photo that a destination would overwrite. It uses stat, which follows
 * links itself, so it gives the same answer for a link and for the file it leads to.
 */
#include "export/report_destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

// Linux allows at most 40 links in one lookup; the same bound catches loops.
constexpr int MAX_LINKS = 40;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

fs::path report_destination(const fs::path& path) {
    if (path.empty()) throw ReportPathError("The report path is empty");
    fs::path current = path;
    // The bound is inclusive, which gives 41 lookups: a chain of 40 links still reaches its file,
    // while a 41st link ends the loop and is refused.
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // Nothing there (or a folder on the way is missing): the report
            // will be created, or its creation fails with its own reason.
            if (errno == ENOENT || errno == ENOTDIR) return current;
            throw ReportPathError("Cannot use " + quoted(path) + " for the report: " +
                                  std::strerror(errno));
        }
        if (S_ISREG(st.st_mode)) return current;
        if (!S_ISLNK(st.st_mode)) {
            std::string what = kind_of(st.st_mode);
            if (current != path) what += " (the link " + quoted(path) + " leads to " + quoted(current) + ")";
            throw ReportPathError("Refusing to write the report to " + quoted(path) +
                                  ": it is " + what + ", not a regular file");
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec)
            throw ReportPathError("Cannot read the link " + quoted(current) + ": " + ec.message());
        // Any ".." is kept: a link /a/b/l to ../r.csv gives /a/b/../r.csv, which the system
        // resolves correctly even when b is itself a link. A bare file name has an empty parent,
        // so its target is used as it stands.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw ReportPathError("Refusing to write the report to " + quoted(path) +
                          ": too many levels of symbolic links");
}

fs::path same_file_among(const fs::path& destination, const std::vector<fs::path>& photos) {
    struct stat dest {};
    if (::stat(destination.c_str(), &dest) != 0) return {};
    for (const fs::path& photo : photos) {
        struct stat st {};
        // A photo that cannot be looked up is skipped. Both numbers are needed, since inode
        // numbers repeat across file systems.
        if (::stat(photo.c_str(), &st) == 0 && st.st_dev == dest.st_dev && st.st_ino == dest.st_ino)
            return photo;
    }
    return {};
}

}  // namespace cull::exporting
