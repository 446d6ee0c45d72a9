#pragma once
// The copy command's worker side: a snapshot of the scan review exported into
// an output folder on a thread of its own, its outcome handed back through
// the post box. It knows nothing of the window: what to show is given as a
// call that runs on the GUI thread.
//
// Thread: `start` on the GUI thread; `work` on the worker, touching only its
// arguments.
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/display/post_box.h"
#include "app/window/review_names.h"
#include "export/copy_recommended.h"

namespace cull::app {

// What an export ended with, as the window shows it.
struct CopyReport {
    bool copied = false;  // the export ran to its end
    QString title;        // the box: "Done", or "Copy failed"
    QString text;
    QString status;       // the status line after a copy; empty after a failure
    QString details;      // the whole list of what was not brought up to date, if any
};

class CopyCommand {
public:
    // Runs on the GUI thread once per export, always, whatever happened.
    using Done = std::function<void(const CopyReport&)>;

    explicit CopyCommand(std::shared_ptr<PostBox> box) : box_(std::move(box)) {}

    // Exports every record of `review` with the reviewer's picks of its
    // groups into `output`. Returns why no worker could start (then `done`
    // never runs), empty otherwise.
    // With `by_verdict` the reviewer's verdicts choose the folders too.
    std::string start(const ScanReview& review, std::filesystem::path output, exporting::XmpMode xmp,
                      bool by_verdict, Done done) const;

    // The worker's body.
    static void work(std::vector<PhotoRef> snapshot, std::filesystem::path output,
                     exporting::ExportOptions options, std::shared_ptr<PostBox> box, Done done);

private:
    std::shared_ptr<PostBox> box_;
};

}  // namespace cull::app
