#pragma once
// Rendering a photo for display: decode at a reduced cap, shrink into a
// fixed box (never enlarged) and centre it on a white background of exactly
// the box's size.
//
// Free functions without state. make_thumb / make_preview build a QImage,
// which is safe off the GUI thread; the caller turns it into a QPixmap on
// the GUI thread. They never throw: a photo that cannot be rendered gives a
// null QImage.
#include <atomic>
#include <filesystem>
#include <optional>

#include <QImage>
#include <QPoint>
#include <QSize>

#include "app/display/display_kind.h"
#include "input/display_decode.h"
#include "input/frame_histogram.h"
#include "input/rgb_image.h"

namespace cull::app {

inline constexpr int THUMB_DECODE_CAP = 650;
inline constexpr int PREVIEW_DECODE_CAP = input::PREVIEW_FRAME_CAP;
inline constexpr QSize THUMB_BOX{190, 125};
// The window's preview is given far more room than the command line's
// 520 x 330 frame (input::PREVIEW_FRAME_BOX); rendered for its largest room,
// it is only ever scaled down on screen. The decode cap still bounds it.
inline constexpr QSize PREVIEW_BOX{960, 640};
// The whole photo, unboxed, for a view at its own size.
inline constexpr int FULL_DECODE_CAP = 1 << 24;
// The full-window view: fitted into a large screen's box, decoded no larger.
inline constexpr QSize SCREEN_BOX{1920, 1200};
inline constexpr int SCREEN_DECODE_CAP = 1920;

// The box an image of `kind` is fitted into, and the cap it is decoded at;
// an empty box means the frame is kept at its decoded size.
QSize display_box(DisplayKind kind);
int display_decode_cap(DisplayKind kind);

// Where a frame lands in a box: its fitted size and the top-left corner of
// the paste. The margins are halved rounding down, so an odd leftover pixel
// goes to the right or bottom.
struct BoxFit {
    QSize size;
    QPoint offset;
    friend bool operator==(const BoxFit&, const BoxFit&) = default;
};

// Fits a width x height frame into `box` with the aspect ratio kept. A frame
// that already fits in both directions keeps its size; otherwise one side
// equals the box's side and the other is rounded to the nearest pixel, at
// least 1 and at most the box's side.
BoxFit fit_in_box(int width, int height, QSize box);

// The frame shrunk by `fit_in_box` (Lanczos) and pasted on white; a null
// image for an empty frame or a resampling failure.
QImage render_on_white(const input::RgbImage& frame, QSize box);

// Decode at 650 / 1100 and render into the box (default 190x125 / 960x640).
QImage make_thumb(const std::filesystem::path& path, QSize size = THUMB_BOX);
QImage make_preview(const std::filesystem::path& path, QSize size = PREVIEW_BOX);

// What a render of a boxed kind can give besides its image: the same box
// with the frame's clipped pixels painted (input/frame_histogram.h), and the
// histogram of the frame itself, without the white margins.
struct RenderExtras {
    QImage clipping;
    std::optional<input::FrameHistogram> histogram;
};

// What the review panel shows for `key`: decoded by the cheaper display
// routes of input/display_decode.h (same frame size as make_thumb /
// make_preview, a few levels apart in value), rendered into its kind's box;
// a compare frame is the preview's decode at its own size. With `extras`,
// a boxed kind also fills it in. A damaged file is rendered as far as it
// decodes, its image marked (image_note.h) and given no histogram. Any
// thread; a null image when the photo cannot be rendered.
QImage render_for_display(const DisplayKey& key, RenderExtras* extras = nullptr);

// A copy of `image` as 8-bit RGB with its clipped pixels painted (blown
// highlights red, blocked shadows blue); null for a null image. Any thread.
QImage with_clipping(const QImage& image);

// The screen's device pixel ratio that render_for_display renders boxed
// kinds for: a box of w x h becomes an image of w·r x h·r pixels tagged with
// ratio r, so it is laid out at the box's size and drawn one image pixel per
// screen pixel. The decode cap grows by the same ratio. 1 until set; any
// thread.
void set_display_ratio(double ratio);
double display_ratio();

// How many photo decodes make_thumb, make_preview and render_for_display
// have started in this process. Lets tests and benchmarks see whether a
// cache was hit.
long long display_decode_count();

}  // namespace cull::app
