#pragma once
// What the review panel asks to have rendered for display: a photo's path and
// the kind of image. New kinds (a full-resolution view, a high-density box)
// are added here and rendered by the renderer the loader is given.
#include <cstddef>
#include <functional>
#include <string>

namespace cull::app {

enum class DisplayKind {
    thumbnail,  // a contact-sheet card's image, boxed
    preview,    // the large preview, boxed
    full,       // the whole photo at its own size, not boxed
    screen,     // the full-window view's image, boxed to a large screen
    compare,    // a frame of the compare view: the preview's decode, not boxed
};

struct DisplayKey {
    std::string path;  // exactly the record's file_path
    DisplayKind kind = DisplayKind::thumbnail;
    friend bool operator==(const DisplayKey&, const DisplayKey&) = default;
};

struct DisplayKeyHash {
    std::size_t operator()(const DisplayKey& key) const noexcept {
        return std::hash<std::string>{}(key.path) * 31 + static_cast<std::size_t>(key.kind);
    }
};

}  // namespace cull::app
