/*
 * Puts Qt's message boxes and folder chooser behind plain calls with plain results. Each call
 * blocks in the dialog's own event loop until the user answers, so other events of the window can
 * still run before it returns. The boxes built by hand exist only to carry a check box, whose
 * state is read after the box has closed.
 */
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>

#include "app/dialogs.h"

namespace cull::app {

void QtDialogs::error(const QString& title, const QString& text) {
    QMessageBox::critical(parent_, title, text);
}

void QtDialogs::info(const QString& title, const QString& text) {
    QMessageBox::information(parent_, title, text);
}

bool QtDialogs::info_with_opt_out(const QString& title, const QString& text, const QString& opt_out) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent_);
    box.setDefaultButton(QMessageBox::Ok);  // Enter dismisses it
    // The box is the parent and deletes the check box with itself, so the pointer can still be
    // read after exec() but not after this function returns.
    auto* check = new QCheckBox(opt_out, &box);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
}

bool QtDialogs::ask_yes_no(const QString& title, const QString& text) {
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
    // Written back on No as well as on Yes, so the caller must decide whether a tick counts
    // without a Yes.
    checked = check->isChecked();
    return yes;
}

std::optional<QString> QtDialogs::choose_folder(const QString& title) {
    const QString chosen = QFileDialog::getExistingDirectory(parent_, title);
    // Qt returns an empty string when the chooser is cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

}  // namespace cull::app
