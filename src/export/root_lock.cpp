/*
 * Hands out one mutex per folder from a process-wide table keyed by the folder's resolved path.
 */
#include "export/root_lock.h"

#include <map>
#include <memory>
#include <string>

namespace cull::exporting {

std::mutex& output_root_lock(const std::filesystem::path& root) {
    static std::mutex table_lock;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;

    std::error_code ec;
    std::filesystem::path key = std::filesystem::canonical(root, ec);
    if (ec) key = std::filesystem::absolute(root, ec).lexically_normal();

    std::lock_guard guard(table_lock);
    // Entries are never erased and each mutex sits on the heap, so returned references stay valid
    // as the table grows.
    std::unique_ptr<std::mutex>& slot = locks[key.string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace cull::exporting
