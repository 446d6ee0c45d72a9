/*
 * Generates repeatable test pictures from sine waves and supplies callbacks that record an
 * analysis run. The two callbacks capture the Recorder itself and share its log and `stopping`, so
 * it must outlive them and stay where it is.
 */
#include "analysis_scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "support/fixtures.h"

namespace cull::analysis::scenes {

input::RgbImage scene_frame(int scene, double gain, unsigned seed, int w, int h) {
    // With seed 0 the noise is skipped, so equal arguments give identical frames.
    std::uint32_t state = 2166136261u ^ seed;
    return test::make_rgb(w, h, [&](int x, int y) {
        const double fx = 0.03 + 0.017 * scene, fy = 0.05 + 0.011 * scene;
        double v = 110 + 60 * std::sin(x * fx + scene) * std::cos(y * fy - scene) +
                   40 * std::sin((x + 2 * y) * 0.013 * (scene + 1));
        state = state * 1664525u + 1013904223u;
        if (seed != 0) v += static_cast<int>(state >> 29) - 3;  // -3 .. +4
        // Unscaled values lie within 10 to 210 before noise; a gain of 1.6 can reach 336, which
        // must be clamped before the cast to 8 bits.
        v = std::clamp(v * gain, 0.0, 255.0);
        const auto g = static_cast<std::uint8_t>(v);
        return std::array<std::uint8_t, 3>{g, static_cast<std::uint8_t>(g * 0.9),
                                           static_cast<std::uint8_t>(g * 0.8)};
    });
}

void write_scene(const std::filesystem::path& path, int scene, double gain, unsigned seed) {
    test::write_image(path, scene_frame(scene, gain, seed), "[Q=92]");
}

std::string text_start(const ProgressStep& step) {
    return std::string(step.stage == ProgressStage::reading ? "Reading " : "Scoring ") +
           std::to_string(step.index) + "/" + std::to_string(step.total) + ": ";
}

ProgressCallback Recorder::progress() {
    return [this](const std::string& text, const ProgressStep& step) {
        log.push_back(text);
        if (!text.starts_with(text_start(step))) mismatched.push_back(text + " <> " + text_start(step));
        // Nothing here resets `stopping`, so every later poll also answers true.
        if (text == stop_after) stopping = true;
    };
}

CancelCallback Recorder::cancel() {
    return [this] {
        // Folding runs of polls keeps the log independent of how long a wait lasts.
        if (log.empty() || log.back() != "poll") log.push_back("poll");
        return stopping;
    };
}

std::vector<std::string> Recorder::texts() const {
    std::vector<std::string> out;
    for (const auto& e : log)
        if (e != "poll") out.push_back(e);
    return out;
}

}  // namespace cull::analysis::scenes
