#pragma once
// Copying one photo into the output tree without ever replacing anything.
//
// The copy is built under a temporary name in the destination folder and only
// then given its name, by an operation that fails when the name is taken. So
// no half-written copy is ever visible under a photo's name (not even after a
// kill), and a file that appears at the destination meanwhile is left alone.
// Stateless; any thread. Failures throw std::runtime_error whose text names
// the path concerned and the reason.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "export/temp_file.h"

namespace cull::exporting {

enum class CopyOutcome {
    copied,
    source_missing,      // nothing at the source path (moved, deleted, broken link)
    destination_exists,  // anything at the destination, even a broken link: left as it was
};

// Copies the file at `source` (a link is followed: its target is copied) to
// `destination`, whose folder must exist: the content, the permission bits
// and the access and modification times (to the nanosecond where the system
// keeps them). A source that exists but is not a regular file is a failure.
CopyOutcome copy_file_no_replace(const std::filesystem::path& source,
                                 const std::filesystem::path& destination);

// A finished copy of `source` under a temporary name beside `destination`
// (whose folder must exist): the source's content, or `content` instead when
// given, with the source's permission bits and times, flushed to the disk.
// No value when nothing is at `source`; the temporary file is removed when
// the returned object goes unless it is released.
std::unique_ptr<TempFile> build_copy(const std::filesystem::path& source,
                                     const std::filesystem::path& destination,
                                     const std::string* content);

// Writes all of `bytes` to the open file `fd`, retrying short writes; a
// failure (a full disk) throws naming `destination` and the reason.
void write_all(int fd, std::string_view bytes, const std::filesystem::path& destination);

// How a finished temporary file is put in place. The first that the file
// system supports is used: a hard link (then the temporary name is removed),
// an exclusive rename, and, where a file system offers neither, a rename
// after checking that the name is free.
enum class PlaceMethod { hard_link, rename_no_replace, checked_rename };

// Gives the file `temp` the name `destination` unless something already
// exists there, trying the methods from `first` on. Returns true when it was
// placed, false when the destination was taken; either way the temporary
// name is gone. Throws (the temporary file then stays) on other errors.
bool place_without_replacing(const std::filesystem::path& temp,
                             const std::filesystem::path& destination,
                             PlaceMethod first = PlaceMethod::hard_link);

}  // namespace cull::exporting
