// Tooltips of the window's controls: what each does and, where it has one,
// its key. The buttons that have a key get their tooltips from the key
// table (shortcuts.cpp); this file covers the rest.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include "app/window/tamsel_app.h"

namespace cull::app {

void TamselApp::set_tooltips() {
    folder->setToolTip(QStringLiteral("The folder to scan, sub-folders included (Return scans it)"));
    pairs_check->setToolTip(QStringLiteral("A RAW file and a JPEG or HEIF of the same name in one folder are one photo, "
                                           "reviewed and exported together (applies to the next scan)"));
    profile->setToolTip(QStringLiteral("The shooting profile that weighs the scores; "
                                       "a change applies from the next scan (F5)"));
    view_mode->setToolTip(QStringLiteral("Groups: one row per group. All Photos: one row per photo"));
    filter_var->setToolTip(QStringLiteral("Show only the rows of one category"));
    learning_button->setToolTip(QStringLiteral("Open the folder that holds the learning history"));
    about_button->setToolTip(QStringLiteral("About Brevant Photo Culling"));
    next_group_check->setToolTip(
        QStringLiteral("After Accept AI Pick or Use Selected (Return, P), open the next group not yet reviewed"));
    tree->setToolTip(QStringLiteral("The scan's groups or photos: select a row to review it "
                                    "(Page Down / Page Up: next / previous group, N: next unreviewed). "
                                    "Click a heading to sort, again to reverse"));
    preview_canvas->setToolTip(
        QStringLiteral("The photo on show: double-click or Z for 100 %, F for the whole window"));
    why_text->setToolTip(QStringLiteral("Why the photo on show ranks where it does in its group"));
    group_counter_label->setToolTip(QStringLiteral("The group on show, and how many groups are reviewed"));
    progress->setToolTip(QStringLiteral("Progress of the scan or the copy"));
    // A click on a button or the check box leaves the keyboard focus where it
    // was (on the table, usually); Tab still reaches them.
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::TabFocus);
}

}  // namespace cull::app
