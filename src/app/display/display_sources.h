#pragma once
// Which file the display path decodes for a photo: a RAW with a companion
// JPEG (or HEIF) is shown from the companion, which decodes far faster and
// is the camera's own rendering of the same picture. The analysis never
// looks here.
//
// Set on the GUI thread at each scan; read by the display threads.
#include <map>
#include <mutex>
#include <string>

#include "app/display/display_kind.h"

namespace cull::app {

class DisplaySources {
public:
    // RAW file_path -> the companion's file_path.
    void set(std::map<std::string, std::string> shown_instead) {
        std::lock_guard lock(mutex_);
        instead_ = std::move(shown_instead);
    }
    // More pairs, as a running scan settles them.
    void add(const std::map<std::string, std::string>& more) {
        std::lock_guard lock(mutex_);
        for (const auto& [raw, companion] : more) instead_[raw] = companion;
    }
    // The key whose file is decoded for `key`: its companion's, or itself.
    DisplayKey shown_key(const DisplayKey& key) const {
        std::lock_guard lock(mutex_);
        const auto found = instead_.find(key.path);
        if (found == instead_.end()) return key;
        DisplayKey shown = key;
        shown.path = found->second;
        return shown;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> instead_;
};

}  // namespace cull::app
