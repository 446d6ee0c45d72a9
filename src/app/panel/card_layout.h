#pragma once
// Sizes of the review panel's contact-sheet cards and image boxes, in one
// place: the cards are built from them (review_panel.cpp) and the window
// reserves room for one whole row of cards from them (tamsel_app.cpp).
#include <QSize>

#include "app/display/image_render.h"

class QWidget;

namespace cull::app {

inline constexpr int CARD_COLUMNS = 3;
// Space around a card in its grid cell and inside its frame.
inline constexpr int CARD_CELL_SPACE = 6;
inline constexpr int CARD_PADDING = 6;
inline constexpr int CAPTION_SPACE = 5;
// Badges and name, rank, confidence, recommendation.
inline constexpr int CARD_CAPTION_LINES = 4;
// The widest card border (the selected card's).
inline constexpr int CARD_BORDER_MAX = 3;

// The least room a thumbnail accepts: narrower cards scale it down, but a
// card never gets shorter, so a row of cards keeps its height.
inline constexpr QSize THUMB_SMALLEST{64, THUMB_BOX.height()};
// The least room the preview accepts before its pane runs out.
inline constexpr QSize PREVIEW_SMALLEST{96, 64};

// The height of one row of cards in the contact sheet, cell spacing
// included, for the fonts of `sheet` (the sheet's inner widget).
int card_row_height(const QWidget* sheet);

}  // namespace cull::app
