#pragma once
// The export: every photo of a scan copied into its category (and group)
// folder inside an output root, with the metadata an editor reads (an XMP
// sidecar, or a packet embedded in the copy), plus the CSV report of all
// records.
//
// A RAW+JPEG pair's companion (analysis/photo_pairs.h) goes where its RAW
// goes, with its RAW's verdict and reviewer's-pick part, in its sidecar and
// in the filing by verdict. The two copies keep one stem, as editors pair
// files by stem: both take the first number n at which both names (and
// their sidecars' names) are free or already hold them, "IMG_0001 (n).CR2"
// and "IMG_0001 (n).JPG", and move and renumber together on a re-export.
//
// Runs on the copy command's worker thread, or any thread; it only reads the
// records and its options. Exports into the same output root within one
// process take turns. Sources are only read.
//
// A later export into the same root brings it up to date with the records
// and the reviewer's work (output_manifest.h says how it knows what it
// wrote): its own earlier copy in another folder, still identical to the
// photo, is moved to where the photo now belongs, with its sidecar; its own
// sidecars and embedded packets are rewritten with the new marks, keeping
// every property an editor added. Nothing else already in the output root is
// ever moved, replaced or deleted, except the report.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analysis/photo_result.h"
#include "history/verdict.h"

namespace cull::exporting {

// What the export writes for an editor beside each copy.
enum class XmpMode {
    none,     // the copies only
    sidecar,  // an XMP sidecar beside every copy
    embed,    // the packet inside JPEG, TIFF, PNG and WebP copies; a sidecar for the rest
};

struct ExportOptions {
    XmpMode xmp = XmpMode::sidecar;
    // The reviewer's pick of each reviewed group: group id -> file name of the
    // chosen frame, already matched to this scan (see review/scan_review.h). A
    // group that is not here has no decision.
    std::map<std::string, std::string> reviewer_picks;
    // The reviewer's verdict on each photo, by record file_path (see
    // ScanReview::verdict_map). A verdict's stars, colour and flag go into the
    // photo's XMP; they never change the report.
    std::map<std::string, history::Verdict> verdicts;
    // File by the reviewer's word instead of the category: a rejected photo
    // into Rejects, a picked one and each group's reviewer's pick into Top
    // Picks, and the AI pick the reviewer overruled into Alternates (the
    // first that applies, in this order); every other photo as usual.
    bool by_verdict = false;
    // Called on the export's thread after each photo, with how many are done
    // (for a progress display); empty for none.
    std::function<void(std::size_t done)> progress;
};

// A photo copied under another name because its own was taken by a
// different file.
struct RenamedCopy {
    std::string source;           // the record's file_path
    std::filesystem::path copy;   // where its copy now is
};

// A sidecar that was not written because its name was taken by a folder or
// by a different file (the copy itself was made).
struct SkippedSidecar {
    std::filesystem::path sidecar;
    std::string reason;
};

// A file the export could not bring up to date, and why.
struct NotUpToDate {
    std::filesystem::path file;
    std::string reason;
};

struct ExportOutcome {
    std::filesystem::path report;
    std::size_t copied = 0;         // new copies, renamed ones included
    std::size_t moved = 0;          // earlier copies moved to the folder the photo now belongs in
    std::size_t already_there = 0;  // this photo's copy was already in its folder: left
    std::size_t missing = 0;        // the source no longer exists: no copy
    std::vector<std::string> missing_sources;  // their file_path, in list order
    std::vector<RenamedCopy> renamed;
    std::size_t sidecars_written = 0;   // new sidecars
    std::size_t sidecars_updated = 0;   // an earlier export's sidecars brought up to date
    std::size_t packets_embedded = 0;   // copies made with a packet, or given one now
    std::size_t packets_updated = 0;    // copies whose earlier packet was rewritten
    std::vector<SkippedSidecar> sidecars_not_written;
    // Everything that could not be brought up to date, in list order: the
    // sidecars not written, a sidecar's name held by a file that is no XMP
    // packet, an earlier copy changed since, a packet that could not be
    // rewritten. Never cut short.
    std::vector<NotUpToDate> not_up_to_date;
    // Non-empty when the output root's manifest was damaged and set aside:
    // nothing it named was moved or rewritten.
    std::string manifest_problem;
};

// Creates the output root (with any missing folder above it) and the six
// category folders, copies each record's photo into its folder, writes its
// metadata as `options` say, then writes the report with one row per record.
//
// A photo no longer at its path is passed over (counted as missing). A copy
// name that is taken by this photo's copy already (same size, same bytes) is
// passed over too (already there); taken by anything else, the photo is
// copied as "name (2).ext", "name (3).ext"... (the first free name). Nothing
// is ever replaced but what an earlier export wrote (see above).
//
// The first failure (a folder that cannot be created, a copy, a sidecar or
// the report that cannot be written) ends the call with std::runtime_error
// naming the path and the reason. Copies made before stay; a failure during
// the copies leaves an earlier report as it was, and no copy, sidecar or
// report is ever left half-written under its final name.
ExportOutcome export_photos(const std::vector<analysis::PhotoResult>& results,
                            const std::filesystem::path& output_root, const ExportOptions& options);

// The export with default options (sidecars, no decisions); returns the
// report's path.
std::filesystem::path copy_recommended(const std::vector<analysis::PhotoResult>& results,
                                       const std::filesystem::path& output_root);

}  // namespace cull::exporting
