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
// Writing never replaces a file, except a sidecar an earlier export wrote,
// which is updated by a rename over it; no half-written sidecar ever has its
// final name. Sidecars are written in batches: each under a temporary name
// as its copy is made, then a batch is flushed to the disk at once and linked
// into place. Flushing the batch together costs one journal commit instead of
// one per small file, which would otherwise slow the export down by a half.
//
// SidecarNames and SidecarBatch objects belong to one export (one thread);
// write_sidecar is stateless, any thread.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export/temp_file.h"

namespace cull::exporting {

class SidecarNames {
public:
    // The sidecar name for the copy at `copy`, claimed from now on.
    std::filesystem::path claim(const std::filesystem::path& copy);
    // The name claim() gives `copy` unless another copy claimed it first.
    static std::filesystem::path preferred(const std::filesystem::path& copy);
    bool claimed(const std::filesystem::path& sidecar) const { return claimed_.count(sidecar) > 0; }

private:
    std::set<std::filesystem::path> claimed_;
};

enum class SidecarResult {
    written,
    already_there,  // a file with exactly this text is there (an earlier export)
    name_taken,     // a folder, a link or a different file has the name: left alone
    updated,        // an earlier export's sidecar, replaced by its brought-up-to-date text
};

struct SidecarWrite {
    SidecarResult result;
    std::string reason;  // for name_taken: what is in the way
};

class SidecarBatch {
public:
    using Result = std::pair<std::filesystem::path, SidecarWrite>;

    // Writes `text` for the sidecar `path` under a temporary name in its
    // folder. When a file or folder already has the name, the outcome is
    // known at once and returned (nothing is written); otherwise the sidecar
    // waits for flush(). A failure to write (a full disk) throws
    // std::runtime_error naming the sidecar and the reason.
    std::optional<SidecarWrite> add(const std::filesystem::path& path, const std::string& text);

    // Writes `text` to replace the sidecar at `path`, one an earlier export
    // wrote and this one brings up to date; flush() renames it over the old
    // one, so a kill leaves the old text or the new, never a mix.
    void replace(const std::filesystem::path& path, const std::string& text);

    // Puts every waiting sidecar on the disk and then in place, in the order
    // added; returns their outcomes. Failures throw as for add(); the
    // temporary files are then removed.
    std::vector<Result> flush();

    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Waiting {
        std::filesystem::path path;
        std::string text;
        std::unique_ptr<TempFile> temp;
        bool replace = false;
    };
    std::vector<Waiting> waiting_;
};

// One sidecar written and put in place at once.
SidecarWrite write_sidecar(const std::filesystem::path& path, const std::string& text);

}  // namespace cull::exporting
