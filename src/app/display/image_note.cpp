/*
 * Tags a decoded image as damaged through a text entry kept inside the QImage, reads that tag
 * back, and draws a one-line caption over a shown image.
 */
#include "app/display/image_note.h"

#include <QFontMetrics>

#include <QPainter>

namespace cull::app {
namespace {

const QString DAMAGED_KEY = QStringLiteral("brevant-damaged");

}  // namespace

void mark_damaged(QImage& image) {
    if (!image.isNull()) image.setText(DAMAGED_KEY, QStringLiteral("1"));
}

bool is_damaged(const QImage& image) { return !image.isNull() && !image.text(DAMAGED_KEY).isEmpty(); }

void paint_note(QPainter& painter, const QRectF& image, const QString& note) {
    if (note.isEmpty() || image.isEmpty()) return;
    painter.save();
    const QFontMetrics fm(painter.font());
    // One line of text plus 8 pixels, capped at the image's height: a line spacing of 16 gives 24,
    // or 10 on a 10-pixel-high image.
    const double height = std::min(image.height(), fm.lineSpacing() + 8.0);
    const QRectF band(image.left(), image.bottom() - height, image.width(), height);
    painter.fillRect(band, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    const QRectF text = band.adjusted(6, 0, -6, 0);
    painter.drawText(text, Qt::AlignCenter, fm.elidedText(note, Qt::ElideRight, static_cast<int>(text.width())));
    painter.restore();
}

}  // namespace cull::app
