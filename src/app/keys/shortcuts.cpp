#include "app/keys/shortcuts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace cull::app {

namespace {

// A key as printed on most keyboards: Qt's native text, with its
// abbreviations of the paging keys spelled out.
QString key_name(const QKeySequence& key) {
    QString text = key.toString(QKeySequence::NativeText);
    text.replace(QStringLiteral("PgDown"), QStringLiteral("Page Down"));
    text.replace(QStringLiteral("PgUp"), QStringLiteral("Page Up"));
    return text;
}

constexpr Qt::KeyboardModifiers COMMAND_MODIFIERS = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Whether a pressed key is `key`: the same key with the same command
// modifiers (Shift and the keypad do not count: "?" is typed with Shift).
bool same_key(const QKeySequence& key, const QKeyEvent& event) {
    if (key.isEmpty()) return false;
    const QKeyCombination combination = key[0];
    return combination.key() == event.key() &&
           (combination.keyboardModifiers() & COMMAND_MODIFIERS) == (event.modifiers() & COMMAND_MODIFIERS);
}

QString html_escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

QString key_text(const Shortcut& shortcut) {
    const auto& keys = shortcut.keys;
    if (keys.isEmpty()) return {};
    // A run of consecutive keys (1 to 9) reads as a range; others are listed.
    bool run = shortcut.each_key && keys.size() > 2;
    for (qsizetype i = 1; run && i < keys.size(); ++i)
        run = keys[i][0].key() == keys[i - 1][0].key() + 1;
    if (run) return key_name(keys.front()) + QStringLiteral(" \u2026 ") + key_name(keys.back());
    QStringList parts;
    for (const QKeySequence& key : keys) parts << key_name(key);
    return parts.join(QStringLiteral(", "));
}

std::vector<std::pair<QString, QString>> key_list_rows(const std::vector<Shortcut>& table) {
    std::vector<std::pair<QString, QString>> rows;
    rows.reserve(table.size());
    for (const Shortcut& s : table) rows.emplace_back(key_text(s), s.label);
    return rows;
}

QString key_list_html(const std::vector<Shortcut>& table) {
    // Two entries a line, down the left half and then the right, so that the
    // whole list fits a laptop's 768 pixels of height.
    const std::vector<std::pair<QString, QString>> rows = key_list_rows(table);
    const std::size_t half = (rows.size() + 1) / 2;
    const auto cells = [&rows](std::size_t i) {
        if (i >= rows.size()) return QStringLiteral("<td></td><td></td>");
        return QStringLiteral("<td><b>%1</b></td><td>%2</td>").arg(html_escaped(rows[i].first), html_escaped(rows[i].second));
    };
    const QString heading = QStringLiteral("<th align=\"left\">Key</th><th align=\"left\">Does</th>");
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\"><tr>") + heading +
                   QStringLiteral("<th width=\"24\"></th>") + heading + QStringLiteral("</tr>");
    for (std::size_t i = 0; i < half; ++i)
        html += QStringLiteral("<tr>") + cells(i) + QStringLiteral("<td></td>") + cells(half + i) + QStringLiteral("</tr>");
    return html + QStringLiteral("</table>");
}

bool is_control(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    return false;
}

KeyRouter::KeyRouter(QWidget* window, std::vector<Shortcut> table, KeyContext context, QObject* lifetime)
    : QObject(lifetime), window_(window), table_(std::move(table)), context_(std::move(context)) {
    // One action per distinct key, in table order: Qt fires neither of two
    // actions with the same key, so the router picks the row itself.
    for (const Shortcut& s : table_) {
        for (const QKeySequence& key : s.keys) {
            const QString name = key.toString(QKeySequence::PortableText);
            auto found = actions_.find(name);
            if (found == actions_.end()) {
                auto* action = new QAction(name, this);
                action->setObjectName(name);
                action->setShortcut(key);
                action->setShortcutContext(Qt::WindowShortcut);
                action->setAutoRepeat(false);
                QObject::connect(action, &QAction::triggered, this, [this, key] { press(key); });
                window_->addAction(action);
                found = actions_.emplace(name, action).first;
            }
            // A held navigation key walks on; a held decision key records once.
            if (s.repeats) found->second->setAutoRepeat(true);
        }
        if (s.button)
            s.button->setToolTip(s.button->text() + QStringLiteral(" (") + key_text(s) + QStringLiteral(")"));
    }
    // The focus widget is asked first whether it wants a key (ShortcutOverride);
    // watching the application sees that question for every control of the window.
    qApp->installEventFilter(this);
    view_changed();
}

void KeyRouter::view_changed() {
    const View view = context_.view ? context_.view() : View::Groups;
    for (auto& [name, action] : actions_) {
        const QKeySequence key = action->shortcut();
        const bool acts = std::any_of(table_.begin(), table_.end(), [&](const Shortcut& s) {
            return acts_in(s.views, view) && s.keys.contains(key);
        });
        action->setEnabled(acts);
    }
}

KeyRouter::~KeyRouter() {
    if (qApp) qApp->removeEventFilter(this);
}

bool KeyRouter::press(const QKeySequence& key) {
    const View view = context_.view ? context_.view() : View::Groups;
    for (const Shortcut& s : table_) {
        const int index = static_cast<int>(s.keys.indexOf(key));
        if (index < 0 || !acts_in(s.views, view)) continue;
        // The first row for this key in this view decides: if its context
        // does not hold, the key does nothing rather than something else.
        if (s.typing_key && is_control(window_->focusWidget())) return false;
        if (s.needs_group && !(context_.group_on_show && context_.group_on_show())) return false;
        if (s.handler) s.handler(s.each_key ? index : 0);
        return true;
    }
    return false;
}

bool KeyRouter::control_keeps(const QKeyEvent& key) const {
    for (const Shortcut& s : table_) {
        if (!s.typing_key) continue;
        for (const QKeySequence& k : s.keys)
            if (same_key(k, key)) return true;
    }
    return false;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_ || !is_control(widget)) return false;
    // The key press goes to the control: the field types it, Return reaches
    // the field or the drop-down, and no review row runs.
    if (control_keeps(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return false;
}

}  // namespace cull::app
