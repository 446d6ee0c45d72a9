/*
 * Turns style names into fonts, object names and card borders. apply() sets a widget's object
 * name, which the selectors of window_style_sheet() match, and sets a font directly for the four
 * text styles. card_style() picks the name a card should carry, and border_width() gives the frame
 * width belonging to a name.
 */
#include "app/window/styles.h"

#include <QStyle>
#include <QWidget>
#include <cstring>

namespace cull::app::style {

QFont font(int points, bool bold) {
    QFont f(QString::fromLatin1(FONT_FAMILY), points);
    f.setBold(bold);
    return f;
}

// A name outside the four font styles leaves the font as it was, so a card can change its border
// alone.
void apply(QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    if (std::strcmp(name, TITLE) == 0) widget->setFont(font(18, true));
    else if (std::strcmp(name, SUBTITLE) == 0) widget->setFont(font(9));
    else if (std::strcmp(name, STAT) == 0) widget->setFont(font(9, true));
    else if (std::strcmp(name, PRIMARY) == 0) widget->setFont(font(10, true));
    // The selector matches on objectName, which Qt does not re-evaluate by itself.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString window_style_sheet() {
    // The border widths are repeated in border_width(), and the selectors spell out the style
    // names; change them together.
    return QStringLiteral(
        "QPushButton#Primary { padding: 7px; }\n"
        "QFrame#Card { border: 1px solid #9a9a9a; }\n"
        "QFrame#AIPick { border: 2px solid #2e7d32; }\n"
        "QFrame#YourPick { border: 2px solid #e65100; }\n"
        "QFrame#Selected { border: 3px solid #1565c0; }\n");
}

const char* card_style(bool is_selected, bool is_your_pick, bool is_ai_pick) {
    if (is_selected) return SELECTED;
    if (is_your_pick) return YOUR_PICK;
    return is_ai_pick ? AI_PICK : CARD;
}

int border_width(const QString& name) {
    if (name == QLatin1String(CARD)) return 1;
    if (name == QLatin1String(AI_PICK)) return 2;
    if (name == QLatin1String(YOUR_PICK)) return 2;
    if (name == QLatin1String(SELECTED)) return 3;
    return 0;
}

}  // namespace cull::app::style
