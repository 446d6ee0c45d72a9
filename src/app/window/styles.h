#pragma once
// Named styles of the window: fonts of the labelled controls and the borders
// of contact-sheet cards.
//
// A style is applied by name: the widget's objectName becomes the style name
// (so the window's style sheet can select it, e.g. "QFrame#Selected") and,
// for the font styles, its font is set directly. "Segoe UI" is requested by
// name; where it is missing Qt substitutes its fallback family silently.
// GUI thread only.
#include <QFont>
#include <QString>

class QWidget;

namespace cull::app::style {

inline constexpr const char* TITLE = "Title";        // labels, 18 pt bold
inline constexpr const char* SUBTITLE = "Subtitle";  // labels, 9 pt
inline constexpr const char* STAT = "Stat";          // counters, 9 pt bold
inline constexpr const char* PRIMARY = "Primary";    // "Scan Folder": 10 pt bold, 7 px padding
inline constexpr const char* CARD = "Card";          // card frame, 1 px border
inline constexpr const char* AI_PICK = "AIPick";     // AI pick's card, 2 px border
inline constexpr const char* YOUR_PICK = "YourPick"; // the reviewer's pick's card, 2 px amber border
inline constexpr const char* SELECTED = "Selected";  // selected card, 3 px border

inline constexpr const char* FONT_FAMILY = "Segoe UI";
inline constexpr int TABLE_ROW_HEIGHT = 28;

// "Segoe UI" at `points`, bold or normal.
QFont font(int points, bool bold = false);

// Names `widget` with the style and re-applies the style sheet, so a card can
// change between Card, AIPick and Selected after it was shown.
void apply(QWidget* widget, const char* name);

// The style sheet installed on the main window.
QString window_style_sheet();

// The style of a contact-sheet card, the first that holds winning:
// Selected, YourPick, AIPick, Card.
const char* card_style(bool is_selected, bool is_your_pick, bool is_ai_pick);

// Border width in pixels of a frame style; 0 for a name that is not a frame style.
int border_width(const QString& name);

}  // namespace cull::app::style
