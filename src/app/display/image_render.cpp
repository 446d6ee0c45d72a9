// libvips pulls in GLib, whose headers use the identifier `signals`; it must
// come before any Qt header defines that word as a macro.
#include <vips/vips8>

#include "app/display/image_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "app/display/image_note.h"
#include "input/decode.h"
#include "input/display_decode.h"
#include "input/reduce.h"
#include "input/vips_runtime.h"

namespace cull::app {
namespace {

std::atomic<long long> g_decodes{0};
// Kept within 1 to 4 by set_display_ratio; atomic because renders on other threads read it while
// it may be set.
std::atomic<double> g_display_ratio{1.0};

// One start-up of libvips for the whole process, shared with the decoders.
void ensure_vips() { (void)input::start_vips(); }

// Lanczos resample of an RGB frame to exactly `size`.
QImage resample(const input::RgbImage& frame, QSize size) {
    if (size.width() == frame.width && size.height() == frame.height) {
        QImage same(frame.pixels.data(), frame.width, frame.height, frame.width * 3,
                    QImage::Format_RGB888);
        return same.copy();  // detach from the frame's buffer
    }
    ensure_vips();
    vips::VImage in = vips::VImage::new_from_memory(
        const_cast<std::uint8_t*>(frame.pixels.data()), frame.pixels.size(), frame.width,
        frame.height, 3, VIPS_FORMAT_UCHAR);
    const double hscale = static_cast<double>(size.width()) / frame.width;
    const double vscale = static_cast<double>(size.height()) / frame.height;
    vips::VImage out;
    const input::DropUnderVectorLock drop(out);
    out = input::lanczos_resize(in, hscale, vscale);
    // The library rounds the far side itself; settle on the planned size so
    // the paste offsets stay those of fit_in_box.
    if (out.width() != size.width() || out.height() != size.height()) {
        out = out.embed(0, 0, std::max(out.width(), size.width()),
                        std::max(out.height(), size.height()),
                        vips::VImage::option()->set("extend", VIPS_EXTEND_COPY))
                  .crop(0, 0, size.width(), size.height());
    }
    out = out.cast(VIPS_FORMAT_UCHAR);
    // Pixels already in memory, no loader to lose an error: all of
    // libvips' threads, not the one decoding is held to.
    out.set(VIPS_META_CONCURRENCY, input::vips_default_threads());
    std::size_t bytes = 0;
    void* mem = out.write_to_memory(&bytes);
    QImage result(size, QImage::Format_RGB888);
    const std::size_t row_bytes = static_cast<std::size_t>(size.width()) * 3;
    if (bytes == row_bytes * static_cast<std::size_t>(size.height())) {
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(result.scanLine(y), static_cast<const char*>(mem) + row_bytes * y, row_bytes);
    } else {
        result = QImage();
    }
    g_free(mem);
    return result;
}

QImage render_file(const std::filesystem::path& path, int cap, QSize box) {
    try {
        // Counted before decoding, so failed attempts count too. Relaxed order is enough for a
        // plain tally that guards no other data.
        g_decodes.fetch_add(1, std::memory_order_relaxed);
        auto frame = input::safe_read_image(path, cap);
        if (!frame) return {};
        return render_on_white(*frame, box);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

BoxFit fit_in_box(int width, int height, QSize box) {
    const input::FrameSize fit =
        input::fitted_size({width, height}, {box.width(), box.height()});
    if (fit.width == 0) return {QSize(0, 0), QPoint(0, 0)};
    // A 1000 x 667 frame in a 190 x 125 box becomes 187 x 125 at offset (1, 0), since 3 / 2 is 1:
    // one white column on the left, two on the right.
    return {QSize(fit.width, fit.height), QPoint((box.width() - fit.width) / 2, (box.height() - fit.height) / 2)};
}

QImage render_on_white(const input::RgbImage& frame, QSize box) {
    // A pixel buffer shorter than width * height * 3 is refused, as the copying and resampling
    // would read past its end. The cast comes first so the product is computed in size_t, not int.
    if (frame.empty() || box.isEmpty() ||
        frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height * 3)
        return {};
    const BoxFit fit = fit_in_box(frame.width, frame.height, box);
    QImage fitted;
    try {
        fitted = resample(frame, fit.size);
    } catch (const std::exception&) {
        return {};
    }
    if (fitted.isNull()) return {};
    QImage canvas(box, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    const std::size_t row_bytes = static_cast<std::size_t>(fit.size.width()) * 3;
    for (int y = 0; y < fit.size.height(); ++y) {
        // Only the photo's own bytes are overwritten, starting offset.x() * 3 bytes into the
        // canvas row, which leaves the white margins as filled.
        std::memcpy(canvas.scanLine(fit.offset.y() + y) + fit.offset.x() * 3,
                    fitted.constScanLine(y), row_bytes);
    }
    return canvas;
}

QImage make_thumb(const std::filesystem::path& path, QSize size) {
    return render_file(path, THUMB_DECODE_CAP, size);
}

QImage make_preview(const std::filesystem::path& path, QSize size) {
    return render_file(path, PREVIEW_DECODE_CAP, size);
}

QSize display_box(DisplayKind kind) {
    switch (kind) {
        case DisplayKind::thumbnail: return THUMB_BOX;
        case DisplayKind::preview: return PREVIEW_BOX;
        case DisplayKind::screen: return SCREEN_BOX;
        // These kinds have no box; the empty size returned for them sends a full view down the
        // unboxed path of render_for_display, which handles compare before it looks at the box.
        case DisplayKind::full:
        case DisplayKind::compare: break;
    }
    return {};
}

int display_decode_cap(DisplayKind kind) {
    switch (kind) {
        case DisplayKind::thumbnail: return THUMB_DECODE_CAP;
        case DisplayKind::preview:
        case DisplayKind::compare: return PREVIEW_DECODE_CAP;
        case DisplayKind::screen: return SCREEN_DECODE_CAP;
        case DisplayKind::full: break;
    }
    return FULL_DECODE_CAP;
}

// Takes one of three paths: compare frames and full views keep their decoded size, and the other
// kinds are pasted into a box scaled by the display ratio. Only the boxed path fills `extras`.
QImage render_for_display(const DisplayKey& key, RenderExtras* extras) {
    try {
        g_decodes.fetch_add(1, std::memory_order_relaxed);
        const std::filesystem::path path(key.path);
        const QSize box = display_box(key.kind);
        input::DisplayRoute route = input::DisplayRoute::none;
        if (key.kind == DisplayKind::compare) {
            // Fitted to half the window by the compare view, so decoded at the
            // preview's cap for the screen's ratio, by the cheaper routes.
            const int cap = static_cast<int>(std::ceil(display_decode_cap(key.kind) * display_ratio()));
            const auto frame = input::read_display_image(path, cap, &route);
            if (!frame || frame->empty()) return {};
            QImage image = QImage(frame->pixels.data(), frame->width, frame->height, frame->width * 3,
                                  QImage::Format_RGB888)
                               .copy();
            if (route == input::DisplayRoute::damaged) mark_damaged(image);
            return image;
        }
        if (box.isEmpty()) {
            // The exact decode: a full-size view shows what the analysis saw;
            // of a damaged file, what of it decodes.
            const int cap = display_decode_cap(key.kind);
            auto frame = input::safe_read_image(path, cap);
            bool damaged = false;
            // The damaged reader is tried only after the normal one gives nothing, and the mark is
            // set only if that second attempt delivers a frame.
            if (!frame) {
                frame = input::read_damaged_image(path, cap);
                damaged = frame.has_value();
            }
            if (!frame || frame->empty()) return {};
            QImage whole(frame->pixels.data(), frame->width, frame->height, frame->width * 3,
                         QImage::Format_RGB888);
            QImage image = whole.copy();
            if (damaged) mark_damaged(image);
            return image;
        }
        // Read once, so that the cap, the box and the tag on the image agree even if the ratio is
        // changed during the render.
        const double ratio = display_ratio();
        const int cap = static_cast<int>(std::ceil(display_decode_cap(key.kind) * ratio));
        // At ratio 1.25 the 190 x 125 thumbnail box becomes 238 x 156 (from 237.5 x 156.25), and
        // its cap of 650 becomes 813.
        const QSize device_box(static_cast<int>(std::lround(box.width() * ratio)),
                               static_cast<int>(std::lround(box.height() * ratio)));
        // Already fitted to the box, so pasting it on white resamples nothing.
        const auto frame =
            input::read_display_image_in_box(path, cap, {device_box.width(), device_box.height()}, &route);
        if (!frame) return {};
        const bool damaged = route == input::DisplayRoute::damaged;
        QImage image = render_on_white(*frame, device_box);
        image.setDevicePixelRatio(ratio);
        if (damaged) mark_damaged(image);
        // When the render failed, `extras` is left as the caller passed it.
        if (extras && !image.isNull()) {
            // The grey where a damaged file's data ends is no part of the
            // photo's tones: such a frame gets no histogram.
            if (!damaged) extras->histogram = input::frame_histogram(*frame);
            // The clipping colours go on a copy, so the frame stays unpainted, and before the
            // paste, so the white margins are not taken for blown highlights.
            input::RgbImage painted = *frame;
            input::paint_clipping(painted.pixels.data(), painted.width, painted.height,
                                  static_cast<std::size_t>(painted.width) * 3);
            extras->clipping = render_on_white(painted, device_box);
            extras->clipping.setDevicePixelRatio(ratio);
        }
        return image;
    } catch (const std::exception&) {
        return {};
    }
}

QImage with_clipping(const QImage& image) {
    if (image.isNull()) return {};
    QImage painted = image.convertToFormat(QImage::Format_RGB888);
    // An image already in RGB888 may come back from the conversion sharing its data, so it is
    // separated before being painted in place.
    painted.detach();
    input::paint_clipping(painted.bits(), painted.width(), painted.height(),
                          static_cast<std::size_t>(painted.bytesPerLine()));
    return painted;
}

void set_display_ratio(double ratio) {
    // Ratios below 1 (or nonsense) would only blur: render at the box's size.
    g_display_ratio.store(std::isfinite(ratio) ? std::clamp(ratio, 1.0, 4.0) : 1.0);
}

double display_ratio() { return g_display_ratio.load(); }

long long display_decode_count() { return g_decodes.load(std::memory_order_relaxed); }

}  // namespace cull::app
