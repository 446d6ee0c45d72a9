#include "app/shortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace cull::app {

namespace {

// Takes the listed keys for its field: accepting the ShortcutOverride makes
// Qt deliver the key press to the field instead of firing a shortcut.
class KeepKeys final : public QObject {
public:
    KeepKeys(QWidget* field, QList<int> keys) : QObject(field), keys_(std::move(keys)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (keys_.contains(key->key())) key->accept();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<int> keys_;
};

}  // namespace

namespace {

// A key as printed on most keyboards: Qt's native text, with its
// abbreviations of the paging keys spelled out.
QString key_name(const QKeySequence& key) {
    QString text = key.toString(QKeySequence::NativeText);
    text.replace(QStringLiteral("PgDown"), QStringLiteral("Page Down"));
    text.replace(QStringLiteral("PgUp"), QStringLiteral("Page Up"));
    return text;
}

}  // namespace

QString key_text(const Shortcut& shortcut) {
    const auto& keys = shortcut.keys;
    if (keys.isEmpty()) return {};
    if (shortcut.each_key && keys.size() > 2)
        return key_name(keys.front()) + QStringLiteral(" \u2026 ") + key_name(keys.back());
    QStringList parts;
    for (const QKeySequence& key : keys) parts << key_name(key);
    return parts.join(QStringLiteral(", "));
}

QString key_list_text(const std::vector<Shortcut>& table) {
    QStringList lines;
    for (const Shortcut& s : table) lines << key_text(s) + QStringLiteral("\t") + s.label;
    return lines.join(QLatin1Char('\n'));
}

std::vector<QAction*> install_shortcuts(QWidget* window, const std::vector<Shortcut>& table,
                                       QObject* context) {
    std::vector<QAction*> actions;
    for (const Shortcut& s : table) {
        const auto add = [&](const QList<QKeySequence>& keys, int index) {
            auto* action = new QAction(s.label, window);
            // One name per action: "card_1", "card_2"... for an entry of several.
            action->setObjectName(QString::fromStdString(s.id) +
                                  (s.each_key ? QStringLiteral("_%1").arg(index + 1) : QString()));
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::WindowShortcut);
            // A held navigation key walks on; a held decision key records once.
            action->setAutoRepeat(s.repeats);
            QObject::connect(action, &QAction::triggered, context,
                             [handler = s.handler, index] { handler(index); });
            window->addAction(action);
            actions.push_back(action);
        };
        if (s.each_key) {
            for (int i = 0; i < s.keys.size(); ++i) add({s.keys[i]}, i);
        } else {
            add(s.keys, 0);
        }
        if (s.button) s.button->setToolTip(s.button->text() + QStringLiteral(" (") + key_text(s) + QStringLiteral(")"));
    }
    return actions;
}

void keep_keys_in(QWidget* field, const QList<int>& keys) {
    field->installEventFilter(new KeepKeys(field, keys));
}

}  // namespace cull::app
