#pragma once
// The review preferences the window remembers between runs, kept with
// QSettings in an INI file in the platform's per-user configuration folder
// (on Linux $XDG_CONFIG_HOME/Brevant/Brevant Photo Culling.ini). Nothing else
// of the window is remembered.
//
// GUI thread only. Each call opens and closes the settings, so a test can
// point QSettings::setPath(IniFormat, UserScope, ...) at a folder of its own.
#include <QList>

namespace cull::app::preferences {

// Whether the "Learning Recorded" box is no longer shown. Default: false.
bool hide_learning_box();
void set_hide_learning_box(bool hide);

// Whether a recorded decision opens the next unreviewed group. Default: false.
bool next_group_after_decision();
void set_next_group_after_decision(bool on);

// The heights of the preview and the contact sheet, as last dragged; empty
// until the reviewer drags the split.
QList<int> preview_split();
void set_preview_split(const QList<int>& sizes);

}  // namespace cull::app::preferences
