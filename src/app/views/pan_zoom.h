#pragma once
// The arithmetic of a photo on show: fitting it to a view, and at 100 %
// (one photo pixel to one device pixel) where it lies, how far a drag or an
// arrow key moves it and where its centre may go. Written once here for the
// photo view (photo_view.*), which the loupe, the full-window view and both
// sides of compare are made of; plain functions on Qt's geometry types so
// that the rules can be checked without a widget.
//
// Any thread; the functions keep no state. A Hand belongs to one widget on
// the GUI thread.
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace cull::app::pan_zoom {

// An arrow key moves the view by this part of its size.
inline constexpr int ARROW_STEPS_PER_VIEW = 8;

// `centre` (photo pixels) kept on a photo of `photo` pixels: from its
// top-left corner to its bottom-right one, edges included.
QPointF clamp_centre(QPointF centre, QSizeF photo);

// How far, in photo (= device) pixels, an arrow step moves a view of `view`
// logical pixels on a screen of device pixel ratio `ratio`; dx and dy are
// each -1, 0 or 1, positive towards the photo's right and bottom edges.
QPointF arrow_step(int dx, int dy, QSizeF view, double ratio);

// How far the view moves, in photo pixels, when the hand moves by `moved`
// logical pixels: the photo follows the hand, so the view goes the other way.
QPointF drag_delta(QPointF moved, double ratio);

// Where (logical pixels) the top-left corner of a photo at 100 % goes so that
// photo point `centre` lies at `middle`; on a whole device pixel, so that no
// photo pixel falls between two device pixels.
QPointF top_left_at_100(QPointF middle, QPointF centre, double ratio);

// A point of a photo as shares (0 to 1) of its width and height, and back;
// a photo with no pixels has its share at the origin.
QPointF share_of(QPointF point, QSizeF photo);
QPointF point_at(QPointF share, QSizeF photo);

// The size, in whole device pixels (at least one each way), of an image of
// `image` pixels fitted into `area` device pixels, aspect kept. It is
// enlarged past one image pixel per device pixel only when `enlarge`.
// Empty for an empty image or area: nothing is shown.
QSize fitted_size(QSize image, QSizeF area, bool enlarge);

// A rectangle of `size` centred in `area`.
QRectF centred(QSizeF size, const QRectF& area);

// A drag in progress: where the hand was when last seen.
class Hand {
public:
    void press(QPointF at) {
        held_ = true;
        last_ = at;
    }
    bool held() const { return held_; }
    // How far the view moves for the hand now at `at` (logical pixels), in
    // photo pixels (drag_delta); nothing while the hand is not held.
    QPointF move_to(QPointF at, double ratio);
    void release() { held_ = false; }

private:
    bool held_ = false;
    QPointF last_;
};

}  // namespace cull::app::pan_zoom
