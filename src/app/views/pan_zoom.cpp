/*
 * Converts between logical view pixels and photo pixels, which at 100 % differ by the device pixel
 * ratio each caller passes in; only Hand keeps state, the last pointer position of a drag.
 */
#include "app/views/pan_zoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cull::app::pan_zoom {

QPointF clamp_centre(QPointF centre, QSizeF photo) {
    // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when the
    // bounds are reversed.
    return QPointF(std::clamp(centre.x(), 0.0, std::max(0.0, photo.width())),
                   std::clamp(centre.y(), 0.0, std::max(0.0, photo.height())));
}

QPointF arrow_step(int dx, int dy, QSizeF view, double ratio) {
    return QPointF(dx * view.width() * ratio / ARROW_STEPS_PER_VIEW, dy * view.height() * ratio / ARROW_STEPS_PER_VIEW);
}

QPointF drag_delta(QPointF moved, double ratio) { return -moved * ratio; }

QPointF top_left_at_100(QPointF middle, QPointF centre, double ratio) {
    // At ratio 1.5, middle 400.5 and centre 300 give 200.5 logical, or 300.75 device pixels,
    // rounded to 301 and returned as about 200.67.
    return QPointF(std::round((middle.x() - centre.x() / ratio) * ratio) / ratio,
                   std::round((middle.y() - centre.y() / ratio) * ratio) / ratio);
}

QPointF share_of(QPointF point, QSizeF photo) {
    if (photo.width() <= 0 || photo.height() <= 0) return {};
    return QPointF(point.x() / photo.width(), point.y() / photo.height());
}

QPointF point_at(QPointF share, QSizeF photo) { return QPointF(share.x() * photo.width(), share.y() * photo.height()); }

QSize fitted_size(QSize image, QSizeF area, bool enlarge) {
    if (image.isEmpty() || area.isEmpty()) return {};
    // The tighter side wins: 6000 x 4000 in 1200 x 900 takes min(0.2, 0.225), giving 1200 x 800.
    // Infinity drops the limit of 1.
    const double scale = std::min({area.width() / image.width(), area.height() / image.height(),
                                   enlarge ? std::numeric_limits<double>::infinity() : 1.0});
    return QSize(std::max(1, static_cast<int>(std::lround(image.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(image.height() * scale))));
}

QRectF centred(QSizeF size, const QRectF& area) {
    return QRectF(area.left() + (area.width() - size.width()) / 2.0, area.top() + (area.height() - size.height()) / 2.0,
                  size.width(), size.height());
}

QPointF Hand::move_to(QPointF at, double ratio) {
    if (!held_) return {};
    const QPointF moved = at - last_;
    last_ = at;
    return drag_delta(moved, ratio);
}

}  // namespace cull::app::pan_zoom
