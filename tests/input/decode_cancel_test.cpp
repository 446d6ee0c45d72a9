// A stop reaches a decode in every phase: reading a progressive JPEG's
// scans, computing, converting and reducing the pixels, LibRaw's unpacking
// and development. Measured in the decode's own steps, not in time: once the
// flag is set, no more bytes are read, only the pieces of pixels already
// handed out are computed, no LibRaw stage begins, and there is no frame.
#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "input/decode.h"
#include "input/libraw_cancel.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

RgbImage noise(int width, int height, std::uint32_t seed) {
    return test::make_rgb(width, height, [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return std::array<std::uint8_t, 3>{std::uint8_t(seed >> 24), std::uint8_t(seed >> 16),
                                           std::uint8_t(seed >> 8)};
    });
}

constexpr std::array<DecodeStep, 3> PHASES = {DecodeStep::read, DecodeStep::compute, DecodeStep::raw};

const char* phase_name(DecodeStep s) {
    return s == DecodeStep::read ? "read" : s == DecodeStep::compute ? "compute" : "raw";
}

// One decode that sets the cancel flag at the `at`-th step of `phase` (never
// when `at` is 0) and counts the steps of each phase before and after.
struct Outcome {
    std::array<int, 3> steps{};
    std::array<int, 3> after_cancel{};
    bool framed = false;
};

Outcome decode(const fs::path& file, DecodeStep phase, int at) {
    Outcome run;
    std::atomic<bool> cancel{false};
    const std::function<void(DecodeStep)> hook = [&](DecodeStep s) {
        if (cancel.load()) ++run.after_cancel[static_cast<std::size_t>(s)];
        const int n = ++run.steps[static_cast<std::size_t>(s)];
        if (s == phase && n == at) cancel = true;
    };
    run.framed = safe_read_image(file, 1600, DecodeOptions{DEFAULT_MAX_PIXELS, &cancel, &hook}).has_value();
    return run;
}

TEST(DecodeCancel, StopsWithinAStepInEveryPhase) {
    TempDir dir;
    const RgbImage big = noise(2400, 1600, 17);
    test::write_image(dir / "progressive.jpg", big, "[Q=92,interlace]");
    test::write_image(dir / "baseline.jpg", big, "[Q=92]");
    test::write_image_oriented(dir / "turned.jpg", big, 6, "[Q=92]");
    test::write_image(dir / "photo.png", big, "[compression=1]");
    test::write_image(dir / "photo.tif", big, "[compression=deflate]");
    test::write_cfa_dng(dir / "sensor.dng", 1800, 1200, [](int x, int y) { return std::uint16_t((x * 37 + y * 91) % 60000); });

    for (const char* name : {"progressive.jpg", "baseline.jpg", "turned.jpg", "photo.png", "photo.tif", "sensor.dng"}) {
        const Outcome whole = decode(dir / name, DecodeStep::read, 0);
        ASSERT_TRUE(whole.framed) << name;
        // Every phase the file goes through is watched: libvips reads its
        // file block by block, LibRaw reports its stages, and the pixels are
        // computed piece by piece.
        const bool raw = std::string(name).ends_with(".dng");
        EXPECT_GT(whole.steps[static_cast<std::size_t>(raw ? DecodeStep::raw : DecodeStep::read)], 1) << name;
        EXPECT_GT(whole.steps[static_cast<std::size_t>(DecodeStep::compute)], 1) << name;
        for (DecodeStep phase : PHASES) {
            const int total = whole.steps[static_cast<std::size_t>(phase)];
            if (total == 0) continue;
            // At the first step, a third and two thirds of the way (the last
            // steps of a phase report work that is already done).
            for (int at : {1, std::max(1, total / 3), std::max(1, 2 * total / 3)}) {
                SCOPED_TRACE(std::string(name) + " " + phase_name(phase) + " step " + std::to_string(at) +
                             " of " + std::to_string(total));
                const Outcome stopped = decode(dir / name, phase, at);
                EXPECT_FALSE(stopped.framed);
                // A read after the stop is refused without reading; the
                // decoder may ask a few times before it gives up.
                EXPECT_LE(stopped.after_cancel[0], 8);
                // libvips finishes the pieces of pixels it has handed out
                // already: a small part of the whole, never the rest.
                EXPECT_LE(stopped.after_cancel[1], 2 + whole.steps[1] / 6) << "pieces computed after the stop";
                EXPECT_EQ(stopped.after_cancel[2], 0) << "LibRaw stages begun after the stop";
            }
        }
    }
}

// Inside one of LibRaw's stages only LibRaw's own flag is looked at; the
// watch raises it from another thread once the decode's flag is set.
class ExitFlag : public LibRaw {
public:
    bool raised() const { return _exitflag != 0; }
};

TEST(DecodeCancel, LibRawIsToldOfAStopInsideAStage) {
    TempDir dir;
    test::write_cfa_dng(dir / "sensor.dng", 64, 48, [](int x, int y) { return std::uint16_t(x * y); });
    const auto raw = std::make_unique<ExitFlag>();  // large: not on the stack
    std::atomic<bool> cancel{false};
    const LibRawCancelWatch watch(*raw, &cancel);
    ASSERT_EQ(raw->open_file((dir / "sensor.dng").c_str()), LIBRAW_SUCCESS);
    cancel = true;
    // Waits for the watcher, however loaded the machine: the check is that it
    // happens, not how soon.
    for (int i = 0; i < 2000 && !raw->raised(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(raw->raised());
    int result = raw->unpack();
    if (result == LIBRAW_SUCCESS) result = raw->dcraw_process();
    EXPECT_EQ(result, LIBRAW_CANCELLED_BY_CALLBACK);
}

}  // namespace
}  // namespace cull::input
