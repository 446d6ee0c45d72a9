#pragma once
// Whether an output root chosen by hand would be scanned again.
//
// The listing of a folder skips every folder named "_TamselAI_Output", and
// nothing else. An output root elsewhere inside the scanned folder would
// have its copies read by every later scan, and the copies of those copies
// would nest deeper at each export. Any thread; reads the file system only.
#include <filesystem>

namespace cull::exporting {

// True when `output_root` is `scanned_folder` itself or lies below it with
// no folder named "_TamselAI_Output" on the way. Paths are compared after
// resolving symbolic links and "." / ".."; parts of `output_root` that do not
// exist yet are taken as written (they will be created as folders). A
// scanned folder that cannot be resolved (missing) contains nothing.
bool output_root_is_scanned(const std::filesystem::path& scanned_folder,
                            const std::filesystem::path& output_root);

}  // namespace cull::exporting
