#pragma once
// A new file under a temporary name inside a given folder, removed again
// unless the caller keeps it.
//
// Used to build a copy or the report out of sight and then put it in place
// whole. Temporary names are short hidden names ending in ".partial", so a
// leftover one (after a kill) never ends in a photo extension: neither the
// photo listing nor a later export can mistake it for a photo, and it never
// collides with a photo's name. Any thread; each object belongs to one.
// Failures throw std::runtime_error naming the final file and the reason.
#include <filesystem>

namespace cull::exporting {

inline constexpr const char* TEMP_SUFFIX = ".partial";

class TempFile {
public:
    // Creates the file in the folder of `final_path`, the name it is being
    // built for (exclusive create, close-on-exec), open for writing, with
    // permission bits `mode` less the umask.
    TempFile(const std::filesystem::path& final_path, unsigned mode);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Starts writing the content to the disk without waiting, so that files
    // finished together afterwards share one flush. Optional; Linux only
    // (elsewhere finish() does all the work).
    void start_flush();
    // Flushes the content to the disk and closes the descriptor; the file
    // itself stays until kept or destroyed.
    void finish();
    // From now on the object no longer removes the file (it has been renamed
    // or linked into place, or already removed by the caller).
    void release() { released_ = true; }

private:
    std::filesystem::path final_path_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool released_ = false;
};

}  // namespace cull::exporting
