#include "app/panel/card_layout.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>

namespace cull::app {

int card_row_height(const QWidget* sheet) {
    const QFontMetrics fm = sheet->fontMetrics();
    QPushButton probe(QStringLiteral("Use This"));
    probe.setFont(sheet->font());
    const int caption = CARD_CAPTION_LINES * fm.lineSpacing() + 2 * CAPTION_SPACE;
    const int card = THUMB_BOX.height() + caption + probe.sizeHint().height() + 2 * CARD_PADDING +
                     2 * CARD_BORDER_MAX;
    return card + 2 * CARD_CELL_SPACE;
}

}  // namespace cull::app
