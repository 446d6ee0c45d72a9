// How far the display decodes are from the exact ones, and how much faster:
// for each photo given (files or folders), at the thumbnail and preview caps,
// the mean absolute difference per channel (R, G, B) between
// read_display_image and safe_read_image, the route taken and both times;
// then the same for what the panel shows, the frame fitted into the card and
// preview boxes: read_display_image_in_box against the exact frame resampled
// into the box.
//
//   display_diff PATH...
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "input/decode.h"
#include "input/display_decode.h"
#include "input/extension.h"

namespace fs = std::filesystem;
using namespace cull::input;

namespace {

const char* route_name(DisplayRoute route) {
    switch (route) {
        case DisplayRoute::none: return "none";
        case DisplayRoute::standard: return "standard";
        case DisplayRoute::jpeg_shrunk: return "jpeg-shrunk";
        case DisplayRoute::raw_embedded: return "raw-embedded";
        case DisplayRoute::raw_half_size: return "raw-half";
        case DisplayRoute::raw_full: return "raw-full";
        case DisplayRoute::damaged: return "damaged";
    }
    return "?";
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The exact frame at the cap, then fitted into the box: what the panel
// showed before the decode went straight to the box.
std::optional<RgbImage> exact_in_box(const fs::path& file, int cap, FrameSize box) {
    auto exact = safe_read_image(file, cap);
    return exact ? frame_in_box(std::move(*exact), box) : exact;
}

struct Mode {
    int cap;
    std::optional<FrameSize> box;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file() && is_supported_extension(path_extension(e.path())))
                    files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    std::sort(files.begin(), files.end());
    std::printf("%-28s %5s %-12s %9s %9s %6s %6s %6s\n", "file", "cap", "route", "exact_ms",
                "shown_ms", "mad_r", "mad_g", "mad_b");
    const Mode modes[] = {{650, std::nullopt}, {1100, std::nullopt}, {650, FrameSize{190, 125}},
                          {1100, FrameSize{520, 330}}};
    for (const Mode& mode : modes) {
        const int cap = mode.cap;
        if (mode.box) std::printf("-- fitted into %d x %d\n", mode.box->width, mode.box->height);
        std::array<double, 3> worst{};
        for (const fs::path& file : files) {
            auto t0 = std::chrono::steady_clock::now();
            const auto exact = mode.box ? exact_in_box(file, cap, *mode.box) : safe_read_image(file, cap);
            const double exact_ms = ms_since(t0);
            DisplayRoute route = DisplayRoute::none;
            t0 = std::chrono::steady_clock::now();
            const auto shown = mode.box ? read_display_image_in_box(file, cap, *mode.box, &route)
                                        : read_display_image(file, cap, &route);
            const double shown_ms = ms_since(t0);
            if (!exact || !shown || exact->width != shown->width || exact->height != shown->height) {
                std::printf("%-28s %5d %-12s size mismatch or failure\n",
                            file.filename().string().c_str(), cap, route_name(route));
                continue;
            }
            std::array<double, 3> sum{};
            for (std::size_t i = 0; i < exact->pixels.size(); ++i)
                sum[i % 3] += std::abs(int(exact->pixels[i]) - int(shown->pixels[i]));
            const double n = static_cast<double>(exact->pixels.size() / 3);
            std::printf("%-28s %5d %-12s %9.1f %9.1f %6.2f %6.2f %6.2f\n",
                        file.filename().string().c_str(), cap, route_name(route), exact_ms, shown_ms,
                        sum[0] / n, sum[1] / n, sum[2] / n);
            for (int c = 0; c < 3; ++c) worst[c] = std::max(worst[c], sum[c] / n);
        }
        std::printf("worst at cap %d%s: %.2f %.2f %.2f\n", cap, mode.box ? " in the box" : "", worst[0],
                    worst[1], worst[2]);
    }
    return 0;
}
