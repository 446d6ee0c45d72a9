/*
 * Runs each question or notice of the window as a blocking Qt box and turns the user's answer into
 * a plain bool, text or ticked state. Simple boxes go through QMessageBox's static calls; those
 * with check boxes, details or scrolling text are built on the stack, run with exec(), and read
 * before they go out of scope, because their controls are children that die with them. Where a
 * KeepFocus guard is used, it is declared before the box, so it is destroyed last and hands the
 * focus back once the box is gone.
 */
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "app/window/dialogs.h"

namespace cull::app {
namespace {

// Gives the focus back to the widget that held it when the box opened, so
// the next key acts where the reviewer left off (never in the folder field
// because the focus chain happened to lead there).
class KeepFocus {
public:
    // Asks the whole window, not just `parent`, for its focus widget. Without a parent nothing is
    // held and the destructor does nothing.
    explicit KeepFocus(QWidget* parent) : held_(parent ? parent->window()->focusWidget() : nullptr) {}
    ~KeepFocus() {
        // A widget hidden while the box was open is passed over, so the focus does not go to
        // something the user cannot see.
        if (held_ && held_->isVisible()) held_->setFocus(Qt::OtherFocusReason);
    }
    KeepFocus(const KeepFocus&) = delete;
    KeepFocus& operator=(const KeepFocus&) = delete;

private:
    // A QPointer turns null if the widget is deleted while the box's event loop runs, so the
    // destructor never touches a dead widget.
    QPointer<QWidget> held_;
};

}  // namespace

void QtDialogs::error(const QString& title, const QString& text) {
    const KeepFocus keep(parent_);
    QMessageBox::critical(parent_, title, text);
}

void QtDialogs::info(const QString& title, const QString& text) {
    const KeepFocus keep(parent_);
    QMessageBox::information(parent_, title, text);
}

void QtDialogs::info_with_details(const QString& title, const QString& text, const QString& details) {
    const KeepFocus keep(parent_);
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent_);
    box.setDefaultButton(QMessageBox::Ok);
    // Qt's details area scrolls; it opens at once, since the list is the point.
    box.setDetailedText(details);
    // Setting the detailed text is what adds the button that unfolds it, the one with ActionRole
    // here, so this search must come after that call.
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::ActionRole) {
            button->click();
            break;
        }
    box.exec();
}

void QtDialogs::long_info(const QString& title, const QString& html) {
    const KeepFocus keep(parent_);
    QDialog box(parent_);
    box.setWindowTitle(title);
    auto* text = new QTextBrowser(&box);
    text->setHtml(html);
    text->setFrameShape(QFrame::NoFrame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // As large as the text wants, but never beyond the screen: the rest scrolls.
    QTextDocument measure;
    // A separate document is measured because the browser has no final size yet. The ideal width
    // is read first, then the text is wrapped to the chosen width, since the height depends on the
    // wrapping.
    measure.setHtml(html);
    const QScreen* screen = parent_ ? parent_->screen() : nullptr;
    // Nine tenths of the free screen: 1920 x 1080 gives 1728 x 972.
    const QSize room = screen ? screen->availableSize() * 9 / 10 : QSize(1200, 700);
    constexpr int MARGIN = 48;  // the box's own margins, frame and scroll bar
    // An ideal width of 600 gives a box 648 wide with text wrapped at 600; an ideal width of 3000
    // on a 1728 limit wraps at 1680 and grows taller instead.
    const int width = std::min(static_cast<int>(measure.idealWidth()) + MARGIN, room.width());
    measure.setTextWidth(width - MARGIN);
    const int height = static_cast<int>(measure.size().height()) + MARGIN + buttons->sizeHint().height();
    box.resize(width, std::min(height, room.height()));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // Keeps the initial focus off the text browser, so Enter closes the box at once.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

bool QtDialogs::info_with_opt_out(const QString& title, const QString& text, const QString& opt_out) {
    const KeepFocus keep(parent_);
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent_);
    box.setDefaultButton(QMessageBox::Ok);  // Enter dismisses it
    auto* check = new QCheckBox(opt_out, &box);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
}

bool QtDialogs::ask_yes_no(const QString& title, const QString& text) {
    const KeepFocus keep(parent_);
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool QtDialogs::ask_yes_no_with_option(const QString& title, const QString& text,
                                       const QString& option, bool& checked) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent_);
    auto* check = new QCheckBox(option, &box);
    check->setChecked(checked);
    box.setCheckBox(check);
    const bool yes = box.exec() == QMessageBox::Yes;
    // Read back after a No as well, so the caller gets the tick whichever way the question was
    // answered.
    checked = check->isChecked();
    return yes;
}

bool QtDialogs::ask_yes_no_with_options(const QString& title, const QString& text,
                                        std::vector<DialogOption>& options) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent_);
    // The message box holds one check box: the others go in a column with it.
    auto* column = new QWidget(&box);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds the boxes in the order of `options`; the read-back at the end pairs them by index.
    std::vector<QCheckBox*> checks;
    for (const DialogOption& option : options) {
        auto* check = new QCheckBox(option.label, column);
        check->setChecked(option.checked);
        layout->addWidget(check);
        checks.push_back(check);
    }
    // Above the buttons, where a single check box would be.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        auto* buttons = box.findChild<QDialogButtonBox*>();
        const int at = buttons ? grid->indexOf(buttons) : -1;
        if (at >= 0) {
            int row = 0, col = 0, rows = 0, cols = 0;
            // The position must be read before the button box is taken out, as the layout forgets
            // it then. With the buttons in row 2, the column takes row 2 across the full width and
            // the buttons move to row 3.
            grid->getItemPosition(at, &row, &col, &rows, &cols);
            grid->removeWidget(buttons);
            grid->addWidget(column, row, 0, 1, grid->columnCount());
            grid->addWidget(buttons, row + 1, col, rows, cols);
        } else {
            // Without a button box in the grid, the column goes in a new row below the last.
            grid->addWidget(column, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    const bool yes = box.exec() == QMessageBox::Yes;
    for (std::size_t i = 0; i < options.size(); ++i) options[i].checked = checks[i]->isChecked();
    return yes;
}

std::optional<QString> QtDialogs::choose_folder(const QString& title) {
    const KeepFocus keep(parent_);
    const QString chosen = QFileDialog::getExistingDirectory(parent_, title);
    // Qt returns an empty string when the chooser is cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

}  // namespace cull::app
