#pragma once
// One photo on show, the piece every photo view of the window is made of:
// the 100 % loupe is one, the full-window view holds one, compare holds one
// per side.
//
// It shows either a display-sized frame fitted to the view, or the photo at
// full size at 100 % (one photo pixel to one device pixel) around a point of
// the photo. At 100 % that point moves with a drag of the mouse, the arrow
// steps (an eighth of the view) and `centre_on`, and never leaves the photo.
// With the clipping overlay on, the photo (at 100 % or fitted) shows its
// clipped pixels (computed once on a display thread; the plain photo shows
// meanwhile). A
// message ("Loading…", "Preview unavailable") is shown instead of any image
// while it is set; a note ("Damaged file: …") is laid over the image. The rules of fitting and panning are in pan_zoom.*.
//
// Views joined by a PanLink stay on one point, held as a share of each
// photo's width and height, so that frames of one burst line up pixel for
// pixel however each is panned.
//
// GUI thread only. A clipping overlay that finishes after its photo was
// replaced, or after the view is gone, is dropped.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "app/views/pan_zoom.h"

namespace cull::app {

class PanLink;
class PostBox;

class PhotoView : public QWidget {
public:
    enum class Scale { fitted, actual };

    // `background` fills the view before anything is drawn; an invalid colour
    // leaves the host's painting showing through. Messages are drawn in
    // white: every view that sets one stands on a dark ground.
    PhotoView(QWidget* parent, QColor background);
    ~PhotoView() override;

    // The frame shown when fitted; past one frame pixel per device pixel only
    // when enlarging is allowed (the full-window view; compare never is).
    void set_frame(const QPixmap& frame);
    const QPixmap& frame() const { return frame_; }
    void set_enlarge(bool enlarge);
    // The photo at full size, shown at 100 %. A new photo is centred on the
    // linked point, or on its middle.
    void set_photo(QImage photo);
    const QImage& photo() const { return photo_; }
    void set_scale(Scale scale);
    Scale scale() const { return scale_; }
    // Shown instead of any image while not empty.
    void set_message(const QString& text);
    // A line laid over the bottom of the image on show (image_note.h), fitted
    // or at 100 %; not over a message.
    void set_note(const QString& text);
    const QString& note() const { return note_; }

    // The photo pixel at the middle of the view, at 100 %.
    QPointF centre() const { return centre_; }
    // Puts photo point `point` in the middle (as near as the edges allow).
    void centre_on(QPointF point);
    // Moves the view by `delta` photo pixels (positive: towards the photo's
    // right and bottom edges). Only at 100 %, once there is a photo.
    void pan(QPointF delta);
    // Moves the view an eighth of its size in the direction (dx, dy), each -1, 0 or 1.
    void pan_step(int dx, int dy);

    // Clipping on: at 100 % the photo, fitted the frame, with its clipped
    // pixels painted (computed on a display thread; the plain image shows
    // meanwhile), and "Clipping" marked in a corner so that it is never
    // mistaken for the photo itself.
    void set_clipping(bool on);
    bool clipping() const { return clipping_; }
    // The photo with its clipping painted, once computed (null before).
    const QImage& clipping_image() const { return overlay_; }

    // Where the image is drawn, in this view's coordinates; empty when a
    // message or nothing is shown.
    QRectF image_rect() const;

    // Joins `link`'s views (null: leaves). The link outlives the joining.
    void set_link(PanLink* link) { link_ = link; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // For a view that hands results of its own from other threads.
    std::weak_ptr<PostBox> post_box() const { return box_; }

private:
    friend class PanLink;
    bool shows_photo() const { return scale_ == Scale::actual && !photo_.isNull(); }
    // This view alone on `point`, kept on the photo.
    void place(QPointF point);
    // The frame's size when fitted, in device pixels (empty: not shown).
    QSize fitted_device_size() const;
    void paint_overlay();
    void paint_frame_overlay();
    void show_cursor();

    std::shared_ptr<PostBox> box_;
    QColor background_;
    QPixmap frame_;
    bool enlarge_ = false;
    QPixmap fitted_;  // the frame scaled for the view, redone when either changes
    qint64 fitted_from_ = 0;
    QImage photo_;
    QImage overlay_;
    QPixmap frame_overlay_;  // the frame with its clipping painted
    bool clipping_ = false;
    bool overlay_running_ = false;
    bool frame_overlay_running_ = false;
    Scale scale_ = Scale::fitted;
    QString message_;
    QString note_;
    QPointF centre_;
    PanLink* link_ = nullptr;
    pan_zoom::Hand hand_;
};

// Keeps photo views on one point of their photos, held as a share of each
// photo's width and height, and at one scale: compare's two sides.
class PanLink {
public:
    // The views, in order: the first that shows a photo at 100 % is the
    // reference whose pixels a pan counts.
    explicit PanLink(std::array<PhotoView*, 2> views);
    ~PanLink();
    PanLink(const PanLink&) = delete;
    PanLink& operator=(const PanLink&) = delete;

    // The shared point; the middle of the photos until moved.
    QPointF share() const { return share_; }
    void set_scale(PhotoView::Scale scale);
    // Moves every view by `delta` photo pixels of the reference; nothing
    // while none shows a photo at 100 %.
    void pan(QPointF delta);
    // `view` on its photo's `point`, the others on the same share.
    void follow(PhotoView* view, QPointF point);
    // Where the shared point lies on a photo of `size`.
    QPointF point_in(QSizeF size) const { return pan_zoom::point_at(share_, size); }

private:
    std::array<PhotoView*, 2> views_;
    QPointF share_{0.5, 0.5};
};

}  // namespace cull::app
