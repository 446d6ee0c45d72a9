#pragma once
// What the copy command tells the user: the confirmation question (with what
// the output folder already holds) and the outcome of an export, built from
// plain values so they can be checked without a window.
//
// Pure functions, any thread, except `files_in_folder`, which reads the disk.
#include <QString>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cull::app {

// The outcome of one export as the window reports it.
struct CopySummary {
    std::size_t copied = 0;         // photos copied now
    std::size_t already_there = 0;  // photos whose copy the output already held
    std::size_t missing = 0;        // photos no longer at their path: not copied
    // Photos copied under another name because theirs was taken by another
    // file: (the photo's path, the name of its copy).
    std::vector<std::pair<std::string, std::string>> renamed;
    // Sidecars not written because their name was taken (their paths).
    std::vector<std::string> sidecars_not_written;
    // What an export into an output folder exported before did besides.
    std::size_t moved = 0;  // earlier copies moved to where their photo now belongs
    std::size_t sidecars_written = 0;
    std::size_t sidecars_updated = 0;
    std::size_t packets_embedded = 0;
    std::size_t packets_updated = 0;
    // Every file not brought up to date, with the reason: (file, reason).
    std::vector<std::pair<std::string, std::string>> not_up_to_date;
    std::string manifest_problem;  // the earlier export's record was damaged
};

// The number of files anywhere below `folder`, or nothing when `folder` is
// not an existing folder. Unreadable sub-folders are passed over.
std::optional<std::size_t> files_in_folder(const std::filesystem::path& folder);

// "This will copy files into:\n\n{output}\n\n" then, for an output folder
// that already exists, what it holds and that nothing in it is replaced,
// then "Originals will not be moved or deleted. Continue?".
QString copy_question_text(const QString& output, std::optional<std::size_t> existing_files);

// The line put before the question when the folder field no longer names
// the folder of the last scan: "The folder field names {field}; the photos of
// the last scan, of {scanned}, will be copied there.\n\n".
QString copy_elsewhere_text(const QString& field, const QString& scanned);

// The check box of the confirmation.
QString embed_xmp_option_text();
// The copy confirmation's check box for the reviewer's verdicts as folders.
QString sort_by_verdict_option_text();

// The "Done" box: "Files copied successfully.", the counts, the photos
// copied under another name and the sidecars not written (each list cut
// after a few entries), then "Report created:\n{report}".
// After the counts, a line of what changed in an output exported before
// ("2 moved; sidecars: 3 written, 2 updated; packets: 1 embedded"), when
// anything but new copies and their sidecars happened, and the count of
// files not brought up to date (listed whole in copy_done_details).
QString copy_done_text(const CopySummary& summary, const QString& report);
// Every file not brought up to date, one per line with its reason, and the
// manifest's trouble; empty when there is none. Shown in a scrolling area.
QString copy_done_details(const CopySummary& summary);

// The status line: "Done. Output folder: {output}" then the counts, last so
// that they stay readable when a long path is shortened in the middle.
QString copy_done_status(const CopySummary& summary, const QString& output);

}  // namespace cull::app
