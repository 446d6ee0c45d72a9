#pragma once
// A damaged photo on show: its display image carries a mark from the display
// threads to whichever view shows it, and every view lays the same line over
// it, in a band along the image's bottom edge (where a file cut short is
// grey, so the band hides none of what decoded).
//
// The mark travels in the QImage's text (kept by copies and conversions), so
// a loader that hands over only an image (the 100 % view's) carries it too;
// a QPixmap drops it, so the display cache keeps it beside the pixmap.
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace cull::app {

inline const QString DAMAGED_NOTE = QStringLiteral("Damaged file: shown as far as it decodes");

void mark_damaged(QImage& image);
bool is_damaged(const QImage& image);

// The note's text for an image on show: DAMAGED_NOTE or nothing.
inline QString note_for(bool damaged) { return damaged ? DAMAGED_NOTE : QString(); }

// Paints `note` (when not empty) in a dark band along the bottom of `image`,
// shortened to its width. GUI thread.
void paint_note(QPainter& painter, const QRectF& image, const QString& note);

}  // namespace cull::app
