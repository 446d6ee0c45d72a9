/*
 * Paints a pixmap centred and scaled to the label's room, and turns double-clicks on it back into
 * the image's own coordinates. Painting and clicking both take their rectangle from image_rect, so
 * a click lands on the point the user sees. Without a pixmap, or without a box for the size hints,
 * the ElidedLabel behaviour takes over.
 */
#include "app/panel/image_box_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "app/display/image_note.h"

namespace cull::app {

void ImageBoxLabel::set_box(QSize box, QSize smallest) {
    box_ = box;
    // Keeps the minimum from exceeding the requested size, whatever the caller passes.
    smallest_ = smallest.boundedTo(box);
    updateGeometry();
}

QSize ImageBoxLabel::frame_extra() const {
    const QMargins m = contentsMargins();
    return QSize(2 * frameWidth() + m.left() + m.right(), 2 * frameWidth() + m.top() + m.bottom());
}

QSize ImageBoxLabel::sizeHint() const {
    if (box_.isEmpty()) return ElidedLabel::sizeHint();
    return box_ + frame_extra();
}

QSize ImageBoxLabel::minimumSizeHint() const {
    if (box_.isEmpty()) return ElidedLabel::minimumSizeHint();
    return smallest_ + frame_extra();
}

QRectF ImageBoxLabel::image_rect() const {
    const QPixmap image = pixmap();
    if (image.isNull()) return {};
    const QSizeF own = image.deviceIndependentSize();
    const QRectF area = contentsRect();
    if (own.isEmpty() || area.isEmpty()) return {};
    // The 1.0 stops enlargement: a 600 x 400 image in a 300 x 300 area gets 0.5 and is shown at
    // 300 x 200.
    const double scale = std::min({1.0, area.width() / own.width(), area.height() / own.height()});
    const QSizeF shown = own * scale;
    return QRectF(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

void ImageBoxLabel::paintEvent(QPaintEvent* event) {
    const QPixmap image = pixmap();
    if (image.isNull()) {
        ElidedLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF shown = image_rect();
    painter.drawPixmap(shown, image, QRectF(image.rect()));
    paint_note(painter, shown, note_);
}

void ImageBoxLabel::set_note(const QString& note) {
    if (note == note_) return;
    note_ = note;
    update();
}

void ImageBoxLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    const QRectF shown = image_rect();
    // An empty rectangle contains no point, so a label without a pixmap leaves here, before the
    // divisions by the shown size below.
    if (!double_click_ || event->button() != Qt::LeftButton || !shown.contains(event->position())) {
        ElidedLabel::mouseDoubleClickEvent(event);
        return;
    }
    const QSizeF own = pixmap().deviceIndependentSize();
    const QPointF inside = event->position() - shown.topLeft();
    event->accept();
    // A copy: the handler may replace what this label shows.
    auto handler = double_click_;
    // Undoes the scaling: for a 600 x 400 image shown at 300 x 200, a click at (150, 50) inside it
    // is reported as (300, 100).
    handler(QPointF(inside.x() * own.width() / shown.width(), inside.y() * own.height() / shown.height()));
}

}  // namespace cull::app
