#pragma once
// The two review preferences the window remembers between runs, kept with
// QSettings in an INI file in the platform's per-user configuration folder
// (on Linux $XDG_CONFIG_HOME/Brevant/Brevant Photo Culling.ini). Nothing else
// of the window is remembered.
//
// GUI thread only. Each call opens and closes the settings, so a test can
// point QSettings::setPath(IniFormat, UserScope, ...) at a folder of its own.
namespace cull::app::preferences {

// Whether the "Learning Recorded" box is no longer shown. Default: false.
bool hide_learning_box();
void set_hide_learning_box(bool hide);

// Whether a recorded decision opens the next unreviewed group. Default: false.
bool next_group_after_decision();
void set_next_group_after_decision(bool on);

}  // namespace cull::app::preferences
