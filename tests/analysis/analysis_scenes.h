#pragma once
// Shared by the folder-analysis tests: generated scenes written as photo
// files, and callbacks that log what the analysis says and asks, in order.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/facts_cache.h"
#include "input/rgb_image.h"

namespace cull::analysis::scenes {

// A textured scene: `scene` picks the pattern, `gain` scales the brightness
// (a bracket), `seed` adds faint sensor noise (frames of one burst).
input::RgbImage scene_frame(int scene, double gain = 1.0, unsigned seed = 0, int w = 240,
                            int h = 160);

// The scene as a JPEG (or whatever the name's suffix says) at `path`.
void write_scene(const std::filesystem::path& path, int scene, double gain = 1.0,
                 unsigned seed = 0);

// How a text begins that comes with `step`.
std::string text_start(const ProgressStep& step);

// Callbacks that log both progress texts and cancel polls, in call order.
struct Recorder {
    std::vector<std::string> log;
    std::vector<std::string> mismatched;  // texts whose step says otherwise
    std::string stop_after;  // answer true to every poll once this text was sent
    bool stopping = false;

    ProgressCallback progress();
    // While it waits for a decode the analysis keeps polling; a run of polls
    // with nothing between them is logged once.
    CancelCallback cancel();
    // The log without the polls.
    std::vector<std::string> texts() const;
};

// A cache that answers for the files named with the facts given, whatever
// their folder and identity, and keeps nothing.
class FactsByName : public FactsCache {
public:
    std::map<std::string, PhotoFacts> facts;  // by file name
    std::optional<PhotoFacts> find(const std::string& key, const FileIdentity&,
                                   const std::string&) override {
        const auto it = facts.find(std::filesystem::path(key).filename().string());
        if (it == facts.end()) return std::nullopt;
        return it->second;
    }
    void store(const std::string&, const FileIdentity&, const std::string&,
               const PhotoFacts&) override {}
    void flush() override {}
};

}  // namespace cull::analysis::scenes
