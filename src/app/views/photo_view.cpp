/*
 * Paints one image in a widget, either a frame scaled to fit or a photo at 100 %, and lets drags
 * and steps move the latter. Setters store state and ask for a repaint, and paintEvent chooses
 * what to draw from that state. Clipping images are made on the display pool and come back through
 * the PostBox, with the source's cacheKey to tell a late result from a current one. With a PanLink
 * set, pan and centre_on go to the link, which calls place on both views.
 */
#include "app/views/photo_view.h"

#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <utility>

#include "app/display/image_note.h"
#include "app/display/image_render.h"
#include "app/display/post_box.h"
#include "workers/display_pool.h"

namespace cull::app {

PhotoView::PhotoView(QWidget* parent, QColor background)
    : QWidget(parent), box_(std::make_shared<PostBox>(this)), background_(background) {}

// Pool tasks can outlive the view, and the results they post hold a raw pointer to it. A task may
// also hold the box itself for a moment, so dropping box_ without closing it would not be enough.
PhotoView::~PhotoView() { box_->close(); }

void PhotoView::set_frame(const QPixmap& frame) {
    if (frame.cacheKey() == frame_.cacheKey()) return;
    frame_ = frame;
    // Dropped at once, because paintEvent prefers the overlay to the frame and would go on showing
    // the previous picture.
    frame_overlay_ = QPixmap();
    if (clipping_ && !frame_.isNull()) paint_frame_overlay();
    update();
}

void PhotoView::set_enlarge(bool enlarge) {
    enlarge_ = enlarge;
    update();
}

void PhotoView::set_photo(QImage photo) {
    if (photo.cacheKey() == photo_.cacheKey()) return;
    photo_ = std::move(photo);
    overlay_ = QImage();
    if (!photo_.isNull()) {
        // A linked view opens at the shared point: share (0.25, 0.5) on a 6000 x 4000 photo is
        // (1500, 2000).
        place(link_ ? link_->point_in(photo_.size()) : QPointF(photo_.width() / 2.0, photo_.height() / 2.0));
        if (clipping_) paint_overlay();
    }
    update();
}

void PhotoView::set_scale(Scale scale) {
    scale_ = scale;
    if (link_ && !photo_.isNull()) place(link_->point_in(photo_.size()));
    show_cursor();
    update();
}

void PhotoView::set_message(const QString& text) {
    if (text == message_) return;
    message_ = text;
    update();
}

void PhotoView::set_note(const QString& text) {
    if (text == note_) return;
    note_ = text;
    update();
}

void PhotoView::show_cursor() {
    if (scale_ == Scale::actual)
        setCursor(hand_.held() ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

void PhotoView::place(QPointF point) {
    if (photo_.isNull()) return;
    centre_ = pan_zoom::clamp_centre(point, photo_.size());
    update();
}

void PhotoView::centre_on(QPointF point) {
    if (link_)
        link_->follow(this, point);
    else
        place(point);
}

void PhotoView::pan(QPointF delta) {
    // Linked views pan by the reference's pixels, even from a side that has
    // no photo yet.
    if (link_)
        link_->pan(delta);
    else if (shows_photo())
        place(centre_ + delta);
}

void PhotoView::pan_step(int dx, int dy) { pan(pan_zoom::arrow_step(dx, dy, size(), devicePixelRatioF())); }

void PhotoView::set_clipping(bool on) {
    clipping_ = on;
    // Turning clipping off keeps a finished overlay, so turning it on again only paints one that
    // is missing.
    if (clipping_ && overlay_.isNull() && !photo_.isNull()) paint_overlay();
    if (clipping_ && frame_overlay_.isNull() && !frame_.isNull()) paint_frame_overlay();
    update();
}

void PhotoView::paint_frame_overlay() {
    // One task runs at a time. A frame set meanwhile is not lost: the posted result sees that the
    // key differs and starts again.
    if (frame_overlay_running_) return;
    frame_overlay_running_ = true;
    std::weak_ptr<PostBox> weak = box_;
    // The captures are evaluated here on the GUI thread, since a QPixmap must not be used on a
    // pool thread; the task works on a QImage. It carries `view` along but leaves it untouched
    // until the posted part runs.
    workers::DisplayPool::shared().submit_first(
        [weak, view = this, key = frame_.cacheKey(), source = frame_.toImage(), ratio = frame_.devicePixelRatio()] {
            QImage painted = with_clipping(source);
            painted.setDevicePixelRatio(ratio);
            if (auto box = weak.lock())
                box->post([view, key, painted = std::move(painted)]() mutable {
                    // Cleared before the key check, or the repeated paint_frame_overlay() below
                    // would return at its own guard.
                    view->frame_overlay_running_ = false;
                    if (key != view->frame_.cacheKey()) {
                        if (view->clipping_ && !view->frame_.isNull()) view->paint_frame_overlay();
                        return;
                    }
                    view->frame_overlay_ = QPixmap::fromImage(std::move(painted));
                    view->update();
                });
        });
}

void PhotoView::paint_overlay() {
    if (overlay_running_) return;
    overlay_running_ = true;
    // A whole photo is too many pixels for the GUI thread.
    std::weak_ptr<PostBox> weak = box_;
    // Copying photo_ shares its pixels instead of duplicating them, and the copy has the same
    // cacheKey, which is what lets the result be matched with photo_ later.
    workers::DisplayPool::shared().submit_first([weak, view = this, source = photo_] {
        QImage painted = with_clipping(source);
        if (auto box = weak.lock())
            box->post([view, key = source.cacheKey(), painted = std::move(painted)]() mutable {
                view->overlay_running_ = false;
                if (key != view->photo_.cacheKey()) {
                    // Painted for a photo no longer shown: start on the new one.
                    if (view->clipping_ && !view->photo_.isNull()) view->paint_overlay();
                    return;
                }
                view->overlay_ = std::move(painted);
                view->update();
            });
    });
}

QRectF PhotoView::image_rect() const {
    if (!message_.isEmpty()) return {};
    const double ratio = devicePixelRatioF();
    if (scale_ == Scale::actual) {
        if (photo_.isNull()) return {};
        const QPointF middle(width() / 2.0, height() / 2.0);
        // The size is in logical pixels: a photo 6000 wide covers 3000 at ratio 2, which is 6000
        // device pixels again.
        return QRectF(pan_zoom::top_left_at_100(middle, centre_, ratio),
                      QSizeF(photo_.width() / ratio, photo_.height() / ratio));
    }
    const QSize device = fitted_device_size();
    if (device.isEmpty()) return {};
    return pan_zoom::centred(QSizeF(device) / ratio, QRectF(rect()));
}

QSize PhotoView::fitted_device_size() const {
    if (frame_.isNull()) return {};
    return pan_zoom::fitted_size(frame_.size(), QSizeF(size()) * devicePixelRatioF(), enlarge_);
}

void PhotoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isValid()) painter.fillRect(rect(), background_);
    if (!message_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, message_);
        return;
    }
    const QRectF at = image_rect();
    if (at.isEmpty()) return;
    if (scale_ == Scale::actual) {
        // Drawn into a rectangle of its logical size: tagging the photo with
        // the screen's ratio would copy the whole of it on every paint.
        painter.drawImage(at, clipping_ && !overlay_.isNull() ? overlay_ : photo_);
        // Over the view's part of the photo, not the photo's far bottom edge.
        paint_note(painter, at.intersected(QRectF(rect())), note_);
    } else {
        // The frame is scaled once per size, not on every paint.
        const QPixmap& source = clipping_ && !frame_overlay_.isNull() ? frame_overlay_ : frame_;
        const QSize device = fitted_device_size();
        // The key covers more than a new frame: switching clipping changes `source` between the
        // frame and its overlay, and that too must scale again.
        if (fitted_.isNull() || fitted_from_ != source.cacheKey() || fitted_.size() != device ||
            fitted_.devicePixelRatio() != devicePixelRatioF()) {
            // `device` already has the image's aspect, apart from rounding. Keeping the aspect
            // here could give a size one pixel off, and the size check above would then fail on
            // every paint.
            fitted_ = device == source.size() ? source
                                              : source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            fitted_.setDevicePixelRatio(devicePixelRatioF());
            // The source's key is stored, not that of fitted_, which becomes a pixmap of its own
            // once scaled or given another ratio.
            fitted_from_ = source.cacheKey();
        }
        painter.drawPixmap(at.topLeft(), fitted_);
        paint_note(painter, at, note_);
    }
    if (clipping_) {
        // Said on the picture itself: red and blue patches are not the photo's.
        const QString mark = QStringLiteral("Clipping (J)");
        const QFontMetrics fm(painter.font());
        const QRect box(8, 8, fm.horizontalAdvance(mark) + 12, fm.height() + 6);
        painter.fillRect(box, QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, mark);
    }
}

void PhotoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || scale_ != Scale::actual) return;
    hand_.press(event->position());
    show_cursor();
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
    if (hand_.held()) pan(hand_.move_to(event->position(), devicePixelRatioF()));
}

void PhotoView::mouseReleaseEvent(QMouseEvent*) {
    hand_.release();
    show_cursor();
}

// Both pointers must be non-null, and the views must outlive the link, since its destructor calls
// set_link on them. Joining moves neither view; they meet at the next follow, set_scale or
// set_photo.
PanLink::PanLink(std::array<PhotoView*, 2> views) : views_(views) {
    for (PhotoView* view : views_) view->set_link(this);
}

PanLink::~PanLink() {
    for (PhotoView* view : views_) view->set_link(nullptr);
}

void PanLink::set_scale(PhotoView::Scale scale) {
    for (PhotoView* view : views_) view->set_scale(scale);
}

void PanLink::pan(QPointF delta) {
    for (PhotoView* view : views_) {
        if (!view->shows_photo()) continue;
        follow(view, view->centre() + delta);
        // follow has already moved the other view, so going on would apply the delta a second
        // time.
        return;
    }
}

void PanLink::follow(PhotoView* view, QPointF point) {
    if (view->photo_.isNull()) return;
    view->place(point);
    // Taken from the centre after place has clamped it, so the share stays within 0 to 1. Point
    // (7000, 2000) on a 6000 x 4000 photo becomes (6000, 2000), share (1, 0.5), and a 3000 x 2000
    // photo beside it goes to (3000, 1000).
    share_ = pan_zoom::share_of(view->centre(), view->photo_.size());
    // place, not centre_on: the latter would come back into follow through the link and never end.
    for (PhotoView* other : views_)
        if (other != view) other->place(point_in(other->photo_.size()));
}

}  // namespace cull::app
