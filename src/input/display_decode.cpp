#include <vips/vips8>

#include "input/display_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>

#include "input/content_kind.h"
#include "input/data_bound.h"
#include "input/decode.h"
#include "input/decode_options.h"
#include "input/decoded_rows.h"
#include "input/extension.h"
#include "input/libraw_handle.h"
#include "input/reduce.h"
#include "input/standard_loader.h"
#include "input/vips_evaluation.h"
#include "input/vips_frame.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

// How far a candidate's shape may be from the sensor image's before it is
// refused (an embedded preview cropped to another aspect ratio).
constexpr double SHAPE_TOLERANCE = 0.02;

int orientation_of(const vips::VImage& image) {
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
    return image.get_int(VIPS_META_ORIENTATION);
}

bool covers(long long width, long long height, FrameSize wanted) {
    return width >= wanted.width && height >= wanted.height;
}

bool same_shape(long long width, long long height, FrameSize wanted) {
    if (width <= 0 || height <= 0) return false;
    const double a = static_cast<double>(width) / static_cast<double>(height);
    const double b = static_cast<double>(wanted.width) / static_cast<double>(wanted.height);
    return std::abs(a / b - 1.0) <= SHAPE_TOLERANCE;
}

// The frame wanted in the end: the cap's frame, or that fitted into the box.
FrameSize target_of(FrameSize frame, const std::optional<FrameSize>& box) {
    return box ? fitted_size(frame, *box) : frame;
}

// An exact frame brought into the box, when there is one.
std::optional<RgbImage> to_target(std::optional<RgbImage> frame, const std::optional<FrameSize>& box) {
    if (!frame || !box) return frame;
    return frame_in_box(std::move(*frame), *box);
}

// The formats whose libvips loaders hand out rows from the top down, so that
// a damaged file still gives the rows above the damage. (libvips decodes a
// WebP whole or not at all: one cut short gives nothing here either.)
bool keeps_rows(ContentKind kind) {
    return kind == ContentKind::jpeg || kind == ContentKind::png || kind == ContentKind::tiff ||
           kind == ContentKind::webp;
}

// Whether a damaged file is big enough to be worth its cost: at least a bit
// for every 8 pixels it claims (a photo cut at a few per cent of its bytes
// still is). A few hundred bytes claiming a huge frame, a header with hardly
// any data behind it, would otherwise cost a whole frame of grey.
constexpr std::uintmax_t DAMAGED_PIXELS_PER_BYTE = 64;

bool could_hold_a_share(const std::filesystem::path& path, long long width, long long height) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    return !ec && bytes * DAMAGED_PIXELS_PER_BYTE >= static_cast<std::uintmax_t>(width) * static_cast<std::uintmax_t>(height);
}

// `damaged`: the file failed the exact route, and is decoded as far as its
// data goes (decoded_rows.h), without the check that its data can hold the
// frame (it cannot: that is the damage), under the same pixel limit, when
// its bytes could hold a share of it.
std::optional<RgbImage> standard_display(const std::filesystem::path& path, int max_side,
                                         const std::optional<FrameSize>& box, DisplayRoute& route,
                                         bool damaged = false) {
    // Only a JPEG has a cheaper route; the rest is decoded as the analysis does.
    route = DisplayRoute::standard;
    const ContentKind kind = file_content_kind(path);
    if (!damaged && kind != ContentKind::jpeg) return to_target(read_standard_image(path, max_side), box);
    if (damaged && !keeps_rows(kind)) return std::nullopt;

    // The header alone tells the size and the orientation.
    const DecodeOptions options;
    vips::VImage image = open_standard_image(path, PixelAccess::sequential);
    const long long width = image.width();
    const long long height = image.height();
    if (!options.within_limit(width, height)) return std::nullopt;
    if (!damaged && !data_can_hold_frame(path, ContentKind::jpeg)) return std::nullopt;
    if (damaged && !could_hold_a_share(path, width, height)) return std::nullopt;
    const int orientation = orientation_of(image);
    const bool quarter_turn = orientation >= 5 && orientation <= 8;
    const std::optional<FrameSize> upright =
        quarter_turn ? reduced_size(height, width, max_side) : reduced_size(width, height, max_side);
    if (!upright) return std::nullopt;
    const FrameSize target = target_of(*upright, box);
    // Going straight to a box, the decode keeps twice the box's detail (never
    // more than the cap's frame): a 1/8 decode only just covering the box
    // left fine texture visibly softer than the exact route.
    const FrameSize covered = box ? FrameSize{std::min(2 * target.width, upright->width),
                                              std::min(2 * target.height, upright->height)}
                                  : target;
    const FrameSize stored = quarter_turn ? FrameSize{covered.height, covered.width} : covered;

    const int shrink = kind == ContentKind::jpeg ? jpeg_shrink_for(width, height, stored.width, stored.height) : 1;
    if (shrink > 1) {
        route = DisplayRoute::jpeg_shrunk;
        image = open_standard_image(path, PixelAccess::sequential, shrink);
    }
    if (damaged) {
        route = DisplayRoute::damaged;
        image = keep_decoded_rows(image);
    }
    if (orientation >= 2 && orientation <= 8) {
        {
            const EvaluationGuard guard(image, options);
            image = image.copy_memory();
        }
        image = image.autorot();
    }
    return rgb_frame_of_size(image, target, options);
}

// A LibRaw handle with the develop settings of the analysis.
bool open_raw(LibRawHandle& raw, const std::filesystem::path& path, bool half_size) {
    if (!raw.get()) return false;
    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.no_auto_bright = 1;
    params.output_bps = 8;
    params.user_flip = 0;
    params.half_size = half_size ? 1 : 0;
    return raw->open_file(path.c_str()) == LIBRAW_SUCCESS;
}

vips::VImage wrap_bitmap(const libraw_processed_image_t& image) {
    const std::size_t expected =
        static_cast<std::size_t>(image.width) * image.height * image.colors;
    if (image.type != LIBRAW_IMAGE_BITMAP || image.bits != 8 ||
        (image.colors != 1 && image.colors != 3) || image.width == 0 || image.height == 0 ||
        image.data_size < expected)
        throw vips::VError("unusable bitmap");
    // Borrowed: the caller keeps `image` alive until the frame is made.
    return vips::VImage::new_from_memory(const_cast<unsigned char*>(image.data), expected,
                                         image.width, image.height, image.colors,
                                         VIPS_FORMAT_UCHAR);
}

// The embedded preview as a frame of `wanted`, or nothing when the file has
// none that covers it with the sensor image's shape.
std::optional<RgbImage> embedded_preview(LibRaw& raw, FrameSize wanted) {
    const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
    if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG && thumb.tformat != LIBRAW_THUMBNAIL_BITMAP)
        return std::nullopt;
    if (!covers(thumb.twidth, thumb.theight, wanted) || !same_shape(thumb.twidth, thumb.theight, wanted))
        return std::nullopt;
    if (raw.unpack_thumb() != LIBRAW_SUCCESS) return std::nullopt;
    int error = LIBRAW_SUCCESS;
    ProcessedImage unpacked(raw.dcraw_make_mem_thumb(&error));
    if (!unpacked || error != LIBRAW_SUCCESS) return std::nullopt;

    if (unpacked->type == LIBRAW_IMAGE_JPEG) {
        // Only the JPEG decoder sees these bytes, whatever they hold.
        VipsBlob* blob = vips_blob_copy(unpacked->data, unpacked->data_size);
        vips::VImage header;
        vips::VImage image;
        try {
            vips::VImage::call("jpegload_buffer", vips::VImage::option()
                                                      ->set("buffer", blob)
                                                      ->set("fail_on", VIPS_FAIL_ON_ERROR)
                                                      ->set("out", &header));
            if (!DecodeOptions{}.within_limit(header.width(), header.height()) ||
                !covers(header.width(), header.height(), wanted) ||
                !same_shape(header.width(), header.height(), wanted)) {
                vips_area_unref(VIPS_AREA(blob));
                return std::nullopt;
            }
            const int shrink = jpeg_shrink_for(header.width(), header.height(), wanted.width, wanted.height);
            image = header;
            if (shrink > 1) {
                vips::VImage::call("jpegload_buffer", vips::VImage::option()
                                                          ->set("buffer", blob)
                                                          ->set("fail_on", VIPS_FAIL_ON_ERROR)
                                                          ->set("shrink", shrink)
                                                          ->set("out", &image));
            }
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
        vips_area_unref(VIPS_AREA(blob));
        return rgb_frame_of_size(image, wanted);
    }
    const vips::VImage image = wrap_bitmap(*unpacked);
    if (!covers(image.width(), image.height(), wanted) || !same_shape(image.width(), image.height(), wanted))
        return std::nullopt;
    return rgb_frame_of_size(image, wanted);
}

// A half-size develop, as LibRaw gave it, and the file it came from.
struct Developed {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    ProcessedImage image;
};

// The last few half-size develops. A photo's preview and its card are asked
// for one after the other, and developing costs far more than resampling, so
// the second reuses the first's develop. Keyed by path, size and modification
// time, so a photo changed on disk is developed again.
class RecentDevelops {
public:
    std::shared_ptr<const Developed> find(const std::filesystem::path& path, std::uintmax_t size,
                                          std::filesystem::file_time_type modified) {
        std::lock_guard lock(mutex_);
        for (const auto& d : kept_)
            if (d->path == path && d->size == size && d->modified == modified) return d;
        return nullptr;
    }
    void keep(std::shared_ptr<const Developed> developed) {
        std::lock_guard lock(mutex_);
        kept_.push_front(std::move(developed));
        if (kept_.size() > KEPT) kept_.pop_back();
    }

private:
    static constexpr std::size_t KEPT = 2;  // one per display thread is enough on most machines
    std::mutex mutex_;
    std::deque<std::shared_ptr<const Developed>> kept_;
};

RecentDevelops& recent_develops() {
    static RecentDevelops* recent = new RecentDevelops;  // never destroyed: used by detached threads
    return *recent;
}

std::shared_ptr<const Developed> develop_half_size(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    const std::filesystem::file_time_type modified = ec ? std::filesystem::file_time_type() :
                                                          std::filesystem::last_write_time(path, ec);
    const bool known = !ec;
    if (known) {
        if (auto kept = recent_develops().find(path, size, modified)) return kept;
    }
    LibRawHandle raw;
    if (!open_raw(raw, path, true)) return nullptr;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return nullptr;
    int error = LIBRAW_SUCCESS;
    ProcessedImage image(raw->dcraw_make_mem_image(&error));
    if (!image || error != LIBRAW_SUCCESS) return nullptr;
    raw.release();
    auto developed = std::make_shared<Developed>(Developed{path, size, modified, std::move(image)});
    if (known) recent_develops().keep(developed);
    return developed;
}

std::optional<RgbImage> half_size_develop(const std::filesystem::path& path, FrameSize wanted) {
    const std::shared_ptr<const Developed> developed = develop_half_size(path);
    if (!developed) return std::nullopt;
    // `developed` outlives the pipeline, which is computed before returning.
    const vips::VImage image = wrap_bitmap(*developed->image);
    if (!covers(image.width(), image.height(), wanted)) return std::nullopt;
    return rgb_frame_of_size(image, wanted);
}

std::optional<RgbImage> raw_display(const std::filesystem::path& path, int max_side,
                                    const std::optional<FrameSize>& box, DisplayRoute& route) {
    std::optional<FrameSize> wanted;
    bool half_covers = false;
    {
        LibRawHandle raw;
        if (open_raw(raw, path, false)) {
            const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
            if (!DecodeOptions{}.within_limit(sizes.width, sizes.height)) return std::nullopt;
            wanted = reduced_size(sizes.width, sizes.height, max_side);
            if (wanted) {
                wanted = target_of(*wanted, box);
                if (auto frame = embedded_preview(*raw.get(), *wanted)) {
                    route = DisplayRoute::raw_embedded;
                    return frame;
                }
                half_covers = covers(sizes.width / 2, sizes.height / 2, *wanted);
            }
        }
    }
    if (wanted && half_covers) {
        if (auto frame = half_size_develop(path, *wanted)) {
            route = DisplayRoute::raw_half_size;
            return frame;
        }
    }
    route = DisplayRoute::raw_full;
    return to_target(read_raw_preview(path, max_side), box);
}

}  // namespace

std::optional<RgbImage> frame_in_box(RgbImage frame, FrameSize box) {
    const FrameSize fit = fitted_size({frame.width, frame.height}, box);
    if (fit == FrameSize{frame.width, frame.height}) return frame;
    if (fit.width == 0) return std::nullopt;
    try {
        // Borrowed: `frame` outlives the pipeline, which is computed before returning.
        const vips::VImage image = vips::VImage::new_from_memory(frame.pixels.data(), frame.pixels.size(),
                                                                 frame.width, frame.height, 3, VIPS_FORMAT_UCHAR);
        return rgb_frame_of_size(image, fit);
    } catch (...) {
        return std::nullopt;
    }
}

int jpeg_shrink_for(long long width, long long height, long long wanted_width,
                    long long wanted_height) {
    for (int shrink : {8, 4, 2}) {
        if (width / shrink >= wanted_width && height / shrink >= wanted_height) return shrink;
    }
    return 1;
}

namespace {

std::optional<RgbImage> damaged_display(const std::filesystem::path& path, int max_side,
                                        const std::optional<FrameSize>& box, DisplayRoute& route) {
    try {
        return standard_display(path, max_side, box, route, true);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<RgbImage> display_image(const std::filesystem::path& path, int max_side,
                                      const std::optional<FrameSize>& box, DisplayRoute* route) {
    DisplayRoute taken = DisplayRoute::none;
    std::optional<RgbImage> frame;
    if (start_vips()) {
        const bool raw = is_raw_extension(path_extension(path));
        try {
            frame = raw ? raw_display(path, max_side, box, taken) : standard_display(path, max_side, box, taken);
        } catch (...) {
            frame.reset();
        }
        // Only what failed above tries again, as far as it decodes.
        if (!frame && !raw) frame = damaged_display(path, max_side, box, taken);
    }
    if (route) *route = frame ? taken : DisplayRoute::none;
    return frame;
}

}  // namespace

std::optional<RgbImage> read_display_image(const std::filesystem::path& path, int max_side,
                                           DisplayRoute* route) {
    return display_image(path, max_side, std::nullopt, route);
}

std::optional<RgbImage> read_damaged_image(const std::filesystem::path& path, int max_side) {
    if (!start_vips() || is_raw_extension(path_extension(path))) return std::nullopt;
    DisplayRoute route = DisplayRoute::none;
    return damaged_display(path, max_side, std::nullopt, route);
}

std::optional<RgbImage> read_display_image_in_box(const std::filesystem::path& path, int max_side,
                                                  FrameSize box, DisplayRoute* route) {
    if (box.width < 1 || box.height < 1) {
        if (route) *route = DisplayRoute::none;
        return std::nullopt;
    }
    return display_image(path, max_side, box, route);
}

}  // namespace cull::input
