#pragma once
// One lock per output root, so that two exports started in one process
// (the copy command stays enabled while a copy runs) take turns in the same
// folder instead of interleaving. Exports into different roots still run
// side by side. Any thread.
#include <filesystem>
#include <mutex>

namespace cull::exporting {

// The lock of the folder `root`, which must exist: two spellings of the
// same folder (relative, through a link) give the same lock. The lock lives
// as long as the process.
std::mutex& output_root_lock(const std::filesystem::path& root);

}  // namespace cull::exporting
