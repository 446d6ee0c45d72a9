/*
 * Draws the four histogram curves from facts computed elsewhere. show_facts keeps a shared pointer
 * and asks for a repaint; paintEvent then takes one common scale from scale_of, so the curves stay
 * comparable, and has area turn each set of bins into a closed path. The luminance is drawn last
 * so that its line stays on top of the colours.
 */
#include "app/panel/histogram_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace cull::app {
namespace {

const QColor BACKGROUND(0xf4, 0xf4, 0xf4);
const QColor FRAME(0xb0, 0xb0, 0xb0);

// The tallest bin of all four between the ends; the ends only when nothing else is filled.
double scale_of(const input::FrameHistogram& h) {
    std::uint32_t inner = 0;
    std::uint32_t all = 0;
    for (const auto* bins : {&h.red, &h.green, &h.blue, &h.luma}) {
        for (std::size_t i = 0; i < bins->size(); ++i) {
            all = std::max(all, (*bins)[i]);
            if (i > 0 && i < 255) inner = std::max(inner, (*bins)[i]);
        }
    }
    return inner > 0 ? inner : all;
}

QPainterPath area(const input::FrameHistogram::Bins& bins, const QRectF& box, double scale) {
    QPainterPath path(QPointF(box.left(), box.bottom()));
    for (std::size_t i = 0; i < bins.size(); ++i) {
        // The half puts each point at the middle of its bin: in a box 256 wide, bin 0 lies at 0.5
        // and bin 255 at 255.5.
        const double x = box.left() + box.width() * (static_cast<double>(i) + 0.5) / 256.0;
        // An end bin can exceed the scale: 900 against a scale of 300 would be three box heights,
        // so it is cut to 1.
        const double share = std::min(1.0, bins[i] / scale);
        path.lineTo(x, box.bottom() - share * box.height());
    }
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    return path;
}

}  // namespace

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HistogramView::show_facts(std::shared_ptr<const DisplayFacts> facts) {
    // Compares the pointers, not the contents, so changed values show only when they come in a new
    // object.
    if (facts == facts_) return;
    facts_ = std::move(facts);
    update();
}

void HistogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(box, BACKGROUND);
    painter.setPen(FRAME);
    painter.drawRect(box);
    if (!has_histogram()) return;
    const input::FrameHistogram& h = *facts_->histogram;
    const double scale = scale_of(h);
    // With each bin at zero the scale is zero too, and area would divide by it; the empty frame
    // stays.
    if (scale <= 0) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF inner = box.adjusted(1, 2, -1, -1);
    painter.setBrush(QColor(230, 40, 40, 90));
    painter.drawPath(area(h.red, inner, scale));
    painter.setBrush(QColor(40, 170, 40, 90));
    painter.drawPath(area(h.green, inner, scale));
    painter.setBrush(QColor(40, 70, 230, 90));
    painter.drawPath(area(h.blue, inner, scale));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(50, 50, 50), 1.2));
    painter.drawPath(area(h.luma, inner, scale));
}

}  // namespace cull::app
