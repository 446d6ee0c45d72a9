#pragma once
// Sizes of the review panel's contact-sheet cards and image boxes, in one
// place: the cards are built from them (review_panel.cpp) and the window
// reserves room for one whole row of cards from them (panel_build.cpp).
#include <QSize>

#include "app/display/image_render.h"

class QWidget;

namespace cull::app {

inline constexpr int CARD_COLUMNS = 3;
// Space around a card in its grid cell and inside its frame.
inline constexpr int CARD_CELL_SPACE = 3;
inline constexpr int CARD_PADDING = 4;
inline constexpr int CAPTION_SPACE = 2;
// Between a card's thumbnail and its caption column.
inline constexpr int CARD_GAP = 6;
// Badges and name, rank, confidence, recommendation.
inline constexpr int CARD_CAPTION_LINES = 4;
// The widest card border (the selected card's).
inline constexpr int CARD_BORDER_MAX = 3;

// A card shows its thumbnail (rendered at THUMB_BOX) scaled into this box,
// beside the caption rather than above it: a row of cards then costs the
// preview little height.
inline constexpr QSize CARD_THUMB_BOX{90, 60};
// The least room a thumbnail accepts: narrower cards scale it down, but a
// card never gets shorter, so a row of cards keeps its height.
inline constexpr QSize THUMB_SMALLEST{48, CARD_THUMB_BOX.height()};
// The least room the preview accepts before its pane runs out.
inline constexpr QSize PREVIEW_SMALLEST{96, 64};
// The room the window's default layout gives the preview at least, on a
// 1366 x 768 laptop screen and larger.
inline constexpr QSize PREVIEW_GOAL{600, 400};
// The histogram beside the preview's bottom edge: tall enough to read.
inline constexpr int HISTOGRAM_HEIGHT = 96;

// The height of one row of cards in the contact sheet, cell spacing
// included, for the fonts of `sheet` (the sheet's inner widget).
int card_row_height(const QWidget* sheet);

// The width of a contact sheet whose captions show a camera's file name
// after two badges ("AI PICK / SELECTED - IMG_0000.JPG") whole, scrollbar
// and frame included: the width the review panel asks for.
int sheet_natural_width(const QWidget* sheet, int scrollbar_width, int frame_width);

}  // namespace cull::app
