// `brevant-cull info [--json] FILE...`: the shooting data each photo
// records, its recorded size, and how much of its display image is clipped.
//
// Plain form: the file's name, then one indented "Label: value" line per
// fact the file has. --json: one object per file and line, the keys in a
// fixed order and a key the file lacks left out. Files are taken as given;
// one that does not exist is reported on standard error (status 1) and, with
// --json, still gets its object, so a script sees one line per argument.
// Files are read in parallel, one per core, and printed in the order given.
#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_text.h"
#include "workers/task_pool.h"
#include "cli/verbs.h"
#include "history/json_line.h"
#include "input/decode.h"
#include "input/display_decode.h"
#include "input/frame_histogram.h"
#include "metadata/shooting_data.h"
#include "metadata/shooting_text.h"

namespace cull::cli {
namespace {

struct PhotoInfo {
    metadata::ShootingData shooting;
    input::ImageSize size;
    std::optional<input::FrameHistogram> histogram;  // of the display image, when it decodes
};

PhotoInfo photo_info(const std::filesystem::path& path) {
    PhotoInfo info;
    info.shooting = metadata::read_shooting_data(path);
    info.size = input::image_dimensions(path);
    input::DisplayRoute route = input::DisplayRoute::none;
    const auto frame =
        input::read_display_image_in_box(path, input::PREVIEW_FRAME_CAP, input::PREVIEW_FRAME_BOX, &route);
    // A damaged file's frame is partly grey filler: no clipping to report.
    if (frame && route != input::DisplayRoute::damaged) info.histogram = input::frame_histogram(*frame);
    return info;
}

// Shortest text that reads back to the same double: valid JSON for every
// finite value.
std::string json_number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

class JsonObject {
public:
    void text(const char* key, const std::string& value) {
        member(key, history::json_string(metadata::valid_utf8(value)));
    }
    void number(const char* key, double value) { member(key, json_number(value)); }
    void whole(const char* key, long long value) { member(key, std::to_string(value)); }
    std::string line() const { return "{" + body_ + "}\n"; }

private:
    void member(const char* key, const std::string& value) {
        if (!body_.empty()) body_ += ", ";
        body_ += history::json_string(key) + ": " + value;
    }
    std::string body_;
};

std::string json_line(const std::string& file, const PhotoInfo& info) {
    const metadata::ShootingData& s = info.shooting;
    JsonObject o;
    o.text("file", file);
    if (s.camera) o.text("camera", *s.camera);
    if (s.lens) o.text("lens", *s.lens);
    if (s.focal_length_mm) o.number("focal_length_mm", *s.focal_length_mm);
    if (s.exposure_time_s) o.number("exposure_time_s", *s.exposure_time_s);
    if (s.f_number) o.number("f_number", *s.f_number);
    if (s.iso) o.whole("iso", *s.iso);
    if (s.exposure_bias_ev) o.number("exposure_bias_ev", *s.exposure_bias_ev);
    if (s.captured) o.text("captured", *s.captured);
    if (info.size.width > 0 && info.size.height > 0) {
        o.whole("width", info.size.width);
        o.whole("height", info.size.height);
    }
    if (info.histogram) {
        o.number("clipped_highlights", info.histogram->highlight_share());
        o.number("clipped_shadows", info.histogram->shadow_share());
    }
    return o.line();
}

std::string plain_lines(const std::string& file, const PhotoInfo& info) {
    const metadata::ShootingData& s = info.shooting;
    std::string out = terminal_safe(file) + "\n";
    const auto line = [&out](const char* label, const std::string& value) {
        out += std::string("  ") + label + ": " + terminal_safe(value) + "\n";
    };
    if (s.camera) line("Camera", *s.camera);
    if (s.lens) line("Lens", *s.lens);
    if (s.focal_length_mm) line("Focal length", metadata::focal_length_text(*s.focal_length_mm));
    if (s.exposure_time_s) line("Exposure time", metadata::exposure_time_text(*s.exposure_time_s));
    if (s.f_number) line("Aperture", metadata::f_number_text(*s.f_number));
    if (s.iso) line("ISO", std::to_string(*s.iso));
    if (s.exposure_bias_ev) line("Exposure compensation", metadata::exposure_bias_text(*s.exposure_bias_ev));
    if (s.captured) line("Captured", *s.captured);
    if (info.size.width > 0 && info.size.height > 0)
        line("Size", std::to_string(info.size.width) + " x " + std::to_string(info.size.height));
    if (info.histogram) out += "  " + input::clipping_text(*info.histogram) + "\n";
    return out;
}

}  // namespace

int run_info(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    bool json = false;
    std::vector<std::string> files;
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--json") {
            json = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            err << "brevant-cull info: unknown option '" << terminal_safe(arg) << "'\n";
            return USAGE_ERROR;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        err << "brevant-cull info: expected at least one FILE\n";
        return USAGE_ERROR;
    }
    struct Slot {
        std::string text;
        bool missing = false;
        bool done = false;
    };
    std::vector<Slot> slots(files.size());
    std::mutex mutex;
    std::size_t printed = 0;
    int status = 0;
    const auto print_ready = [&] {
        std::lock_guard lock(mutex);
        for (; printed < slots.size() && slots[printed].done; ++printed) {
            const Slot& slot = slots[printed];
            if (slot.missing) {
                err << "brevant-cull info: " << terminal_safe(files[printed]) << ": not a readable file\n";
                status = 1;
            }
            out << slot.text;
        }
    };
    {
        workers::TaskPool pool(workers::TaskPool::resolve_jobs(0));
        for (std::size_t i = 0; i < files.size(); ++i) {
            pool.wait_for_slot();
            print_ready();
            pool.submit([&, i] {
                const std::string& file = files[i];
                std::error_code ec;
                Slot slot;
                slot.missing = !std::filesystem::is_regular_file(file, ec);
                const PhotoInfo info = slot.missing ? PhotoInfo{} : photo_info(file);
                if (json)
                    slot.text = json_line(file, info);
                else if (!slot.missing)
                    slot.text = plain_lines(file, info);
                slot.done = true;
                std::lock_guard lock(mutex);
                slots[i] = std::move(slot);
            });
        }
        pool.wait_all();
    }
    print_ready();
    out.flush();
    return out ? status : 1;
}

}  // namespace cull::cli
