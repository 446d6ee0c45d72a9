#pragma once
// The measurement cache as the scanning verbs (`analyze`, `export`) use it:
// opened unless --no-cache was given, handed to the analysis, its one
// warning line (if any) written to standard error afterwards.
#include <memory>
#include <ostream>
#include <string_view>

#include "cache/facts_store.h"

namespace cull::cli {

class ScanCache {
public:
    // Opens this user's cache when `use` is true.
    explicit ScanCache(bool use);
    // For AnalyzeOptions::cache: null when not in use.
    analysis::FactsCache* get() const { return store_.get(); }
    // Photos whose facts came from the cache.
    std::size_t hits() const { return store_ ? store_->hits() : 0; }
    // Writes "brevant-cull VERB: warning: ..." when the cache had trouble.
    void report(std::string_view verb, std::ostream& err) const;

private:
    std::unique_ptr<cache::FactsStore> store_;
};

}  // namespace cull::cli
