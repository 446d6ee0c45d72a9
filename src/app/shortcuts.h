#pragma once
// The window's keys as data: one table of (id, label, keys, handler), one
// QAction per entry (or per key, for an entry whose handler tells its keys
// apart), added to the window so they act wherever the focus is inside it.
// Button tooltips and the key list shown by "?" are generated from the table,
// so adding a key is adding a row.
//
// A widget that wants a key for itself while it has focus takes it by
// accepting the key's ShortcutOverride event (text fields do so for typing
// keys; `keep_keys_in` adds more).
//
// GUI thread only.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QObject;
class QWidget;

namespace cull::app {

struct Shortcut {
    std::string id;
    QString label;               // what the key does, as the key list says it
    QList<QKeySequence> keys;    // first key first, as tooltips name them
    // Called with the position in `keys` of the key pressed when `each_key`
    // is set, else with 0.
    std::function<void(int)> handler;
    bool each_key = false;
    bool repeats = false;               // a held key repeats (navigation only)
    QAbstractButton* button = nullptr;  // its tooltip names the keys
};

// The keys as the user reads them: "Page Down", "F5, Ctrl+R", "1 … 9".
QString key_text(const Shortcut& shortcut);

// One line per entry, "{keys}\t{label}", for the key list.
QString key_list_text(const std::vector<Shortcut>& table);

// Adds the actions to `window`, their handlers bound to `context`'s
// lifetime, and sets each button's tooltip to
// "{button text} ({keys})". Returns the actions, in table order (an entry
// with `each_key` gives one action per key).
std::vector<QAction*> install_shortcuts(QWidget* window, const std::vector<Shortcut>& table,
                                       QObject* context);

// While `field` has focus, the given keys go to it instead of to the
// window's shortcuts.
void keep_keys_in(QWidget* field, const QList<int>& keys);

}  // namespace cull::app
