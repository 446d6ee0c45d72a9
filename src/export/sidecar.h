#pragma once
// XMP sidecar files beside the copies: which name each copy's sidecar gets,
// and writing one without ever replacing a file.
//
// Names: a RAW copy's sidecar is "<stem>.xmp" (the name Lightroom Classic,
// Capture One and Bridge read, and darktable imports) unless another copy in
// the same folder claimed that name first in this export (IMG_0001.CR2 and
// IMG_0001.NEF); it then gets "<name>.<ext>.xmp", the name every other copy's
// sidecar has (darktable, digiKam, RawTherapee).
//
// A SidecarNames object belongs to one export (one thread); the writer is
// stateless, any thread.
#include <filesystem>
#include <set>
#include <string>

namespace cull::exporting {

class SidecarNames {
public:
    // The sidecar name for the copy at `copy`, claimed from now on.
    std::filesystem::path claim(const std::filesystem::path& copy);

private:
    std::set<std::filesystem::path> claimed_;
};

enum class SidecarResult {
    written,
    already_there,  // a file with exactly this text is there (an earlier export)
    name_taken,     // a folder, a link or a different file has the name: left alone
};

struct SidecarWrite {
    SidecarResult result;
    std::string reason;  // for name_taken: what is in the way
};

// Writes `text` as the file `path` under a temporary name in the same
// folder, then links it into place without replacing anything. A failure to
// write (a full disk) throws std::runtime_error naming the sidecar and the
// reason; nothing is then left under either name.
SidecarWrite write_sidecar(const std::filesystem::path& path, const std::string& text);

}  // namespace cull::exporting
