#pragma once
// Putting one photo's copy into its folder without losing it and without
// replacing anything: under its own name, or, when a different file has
// that name, as "name (2).ext", "name (3).ext"... A name that already holds
// this photo's copy (same size, same bytes) means the photo is there.
//
// Stateless; any thread. Failures throw std::runtime_error naming the path
// and the reason.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace cull::exporting {

// The n-th name tried for a copy of `file_name`: the name itself for 1, then
// "IMG_0001 (2).JPG", "IMG_0001 (3).JPG"... (the number goes before the
// extension, as input::lower_extension finds it; at the end without one).
std::string numbered_name(const std::string& file_name, unsigned n);

// The n for which numbered_name(file_name, n) is `copy_name`; no value when
// it is none of them.
std::optional<unsigned> name_number(const std::string& copy_name, const std::string& file_name);

// True when `existing` is a regular file (not a link) holding exactly the
// bytes of the file `source`, or of `content` when that is given.
bool holds_same_bytes(const std::filesystem::path& existing, const std::filesystem::path& source,
                      const std::string* content = nullptr);

enum class PhotoCopyResult { copied, already_there, source_missing };

struct PhotoCopy {
    PhotoCopyResult result = PhotoCopyResult::source_missing;
    std::filesystem::path path;  // the copy: new, or the one already there
    bool renamed = false;        // under a name other than the photo's own
    bool holds_content = false;  // it holds `content` (not the source's plain bytes)
};

// Copies `source` into `folder` (which must exist) under `file_name` or the
// first numbered name that is free, stopping early at a name that already
// holds the photo: its plain bytes, or `content` when given (the bytes the
// copy is to hold instead, e.g. with metadata embedded). The copy keeps the
// source's permission bits and times either way. `before_place`, when given,
// is called with the destination and the finished temporary file just
// before the copy is given its name (to note it down first).
using BeforePlace = std::function<void(const std::filesystem::path& destination, const std::filesystem::path& temp)>;
PhotoCopy copy_photo(const std::filesystem::path& source, const std::filesystem::path& folder,
                     const std::string& file_name, const std::string* content = nullptr,
                     const BeforePlace& before_place = {});

// Renames the file `from` to `to` unless something is at `to` already (then
// false, and `from` stays). Both must be in one file system.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace cull::exporting
