#pragma once
// The window's keys as data: one table of (id, label, keys, context,
// handler). Each distinct key gets one QAction on the window; when it fires,
// the first row with that key whose context holds runs, and when none holds
// the key does nothing. Button tooltips and the key list shown by "?" are
// generated from the table, so a new key, or a key in a new view, is one row.
//
// A row's context:
// - `views`: where it acts. The panel (with the table in its group or photo
//   view) or one of the views laid over it (100 %, full window, compare). A
//   view laid over the panel owns the keys while it is open: a row that does
//   not name it does nothing there.
// - `needs_group`: only while a group is on show (the window says which;
//   see TamselApp::group_on_show).
// - `typing_key`: not while a text field, drop-down or button has focus; the
//   key then goes to that control (a letter into the folder field, Return to
//   the field, which scans), never to the review.
//
// GUI thread only.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QKeyEvent;
class QWidget;

namespace cull::app {

// Where the reviewer is looking; one bit each, so a row names several.
enum class View : unsigned {
    Groups = 1u << 0,      // the panel, the table listing groups
    Photos = 1u << 1,      // the panel, the table listing every photo
    Loupe = 1u << 2,       // the photo at 100 %
    FullWindow = 1u << 3,  // the photo fitted to the whole window
    Compare = 1u << 4,     // frames side by side
};
using Views = unsigned;
constexpr Views operator|(View a, View b) { return static_cast<Views>(a) | static_cast<Views>(b); }
constexpr Views operator|(Views a, View b) { return a | static_cast<Views>(b); }
constexpr bool acts_in(Views views, View view) { return (views & static_cast<Views>(view)) != 0; }
inline constexpr Views PANEL = View::Groups | View::Photos;
inline constexpr Views EVERY_VIEW = PANEL | View::Loupe | View::FullWindow | View::Compare;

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
    Views views = PANEL;
    bool needs_group = false;
    bool typing_key = false;
};

// What the window tells the keys at each press.
struct KeyContext {
    std::function<View()> view;             // the view on top
    std::function<bool()> group_on_show;    // for rows that need a group
};

// The keys as the user reads them: "Page Down", "F5, Ctrl+R", "1 … 9".
QString key_text(const Shortcut& shortcut);

// The key list: one (keys, what they do) pair per row, in table order.
std::vector<std::pair<QString, QString>> key_list_rows(const std::vector<Shortcut>& table);
// The same as a two-column table for a message box.
QString key_list_html(const std::vector<Shortcut>& table);

// Whether `widget` is a control that keeps typing keys for itself: a text
// field, a drop-down, a button or check box, an editable text box.
bool is_control(const QWidget* widget);

// Runs the window's key table: owns the actions (one per distinct key) and
// picks the row for each press. Lives as long as `window`, or `lifetime`
// if that goes first (the handlers belong to it).
class KeyRouter final : public QObject {
public:
    KeyRouter(QWidget* window, std::vector<Shortcut> table, KeyContext context, QObject* lifetime);
    ~KeyRouter() override;

    // Runs the row for `key`, as a press of it would; whether one ran.
    bool press(const QKeySequence& key);
    // The view changed: a key with no row in the new view is left to the
    // focused widget (Up and Down move through the table, and pan at 100 %).
    void view_changed();
    const std::vector<Shortcut>& table() const { return table_; }
    // The action of each distinct key, by its portable text ("Return", "Ctrl+E").
    const std::map<QString, QAction*>& actions() const { return actions_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the focus is on a control and `key` is a typing key of a row.
    bool control_keeps(const QKeyEvent& key) const;

    QWidget* window_;
    std::vector<Shortcut> table_;
    KeyContext context_;
    std::map<QString, QAction*> actions_;
};

}  // namespace cull::app
