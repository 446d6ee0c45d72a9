#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/window/dialogs.h"

namespace cull::app {
namespace {

// Gives the focus back to the widget that held it when the box opened, so
// the next key acts where the reviewer left off (never in the folder field
// because the focus chain happened to lead there).
class KeepFocus {
public:
    explicit KeepFocus(QWidget* parent) : held_(parent ? parent->window()->focusWidget() : nullptr) {}
    ~KeepFocus() {
        if (held_ && held_->isVisible()) held_->setFocus(Qt::OtherFocusReason);
    }
    KeepFocus(const KeepFocus&) = delete;
    KeepFocus& operator=(const KeepFocus&) = delete;

private:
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
    checked = check->isChecked();
    return yes;
}

std::optional<QString> QtDialogs::choose_folder(const QString& title) {
    const KeepFocus keep(parent_);
    const QString chosen = QFileDialog::getExistingDirectory(parent_, title);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

}  // namespace cull::app
