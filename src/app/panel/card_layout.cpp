/*
 * Works out, from the sheet's current font and the fixed card sizes, how high one row of cards is
 * and how wide the sheet wants to be. Both results are plain pixel counts, so they must be asked
 * for again after a font change.
 */
#include "app/panel/card_layout.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace cull::app {

int card_row_height(const QWidget* sheet) {
    const QFontMetrics fm = sheet->fontMetrics();
    QPushButton probe(QStringLiteral("Use This"));
    probe.setFont(sheet->font());
    // The caption and its button stand beside the thumbnail: the taller of the two sets the card.
    const int text = CARD_CAPTION_LINES * fm.lineSpacing() + 2 * CAPTION_SPACE + probe.sizeHint().height();
    // With a line spacing of 15 and a button 25 high, text is 60 + 4 + 25 = 89, which beats the
    // thumbnail's 60; padding and border make 103, and the cell space 109.
    const int card = std::max(CARD_THUMB_BOX.height(), text) + 2 * CARD_PADDING + 2 * CARD_BORDER_MAX;
    return card + 2 * CARD_CELL_SPACE;
}

int sheet_natural_width(const QWidget* sheet, int scrollbar_width, int frame_width) {
    const QFontMetrics fm = sheet->fontMetrics();
    const int caption = fm.horizontalAdvance(QStringLiteral("AI PICK / SELECTED - IMG_0000.JPG")) + 4;
    const int card = CARD_THUMB_BOX.width() + CARD_GAP + caption + 2 * CARD_PADDING + 2 * CARD_BORDER_MAX;
    return CARD_COLUMNS * (card + 2 * CARD_CELL_SPACE) + scrollbar_width + 2 * frame_width;
}

}  // namespace cull::app
