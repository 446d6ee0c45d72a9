/*
 * Holds a store only when caching is wanted; without one, get gives null, hits gives 0 and report
 * writes nothing.
 */
#include "cli/scan_cache.h"

#include "cli/terminal_text.h"

namespace cull::cli {

ScanCache::ScanCache(bool use) {
    if (use) store_ = cache::FactsStore::open_default();
}

void ScanCache::report(std::string_view verb, std::ostream& err) const {
    if (!store_) return;
    const std::string warning = store_->warning();
    if (!warning.empty()) err << "brevant-cull " << verb << ": warning: " << terminal_safe(warning) << "\n";
}

}  // namespace cull::cli
