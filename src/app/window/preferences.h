#pragma once
// What the window remembers between runs, kept with QSettings in an INI file
// in the platform's per-user configuration folder (on Linux
// $XDG_CONFIG_HOME/Brevant/Brevant Photo Culling.ini): the review
// preferences, the split between preview and contact sheet, the folder of the
// last scan and the copy command's XMP choice. Nothing else of the window is
// remembered; the review itself is restored from the learning history.
//
// GUI thread only. Each call opens and closes the settings, so a test can
// point QSettings::setPath(IniFormat, UserScope, ...) at a folder of its own.
#include <QList>
#include <QString>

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

// The folder field's text when a scan last started; empty when none has.
QString last_folder();
void set_last_folder(const QString& folder);

// Whether the copy command embeds XMP in JPEG, TIFF, PNG and WebP copies
// instead of writing sidecars for them. Default: false.
bool embed_xmp();
void set_embed_xmp(bool on);

// Whether a RAW and a JPEG (or HEIF) of one stem are one photo. Default: true.
bool pair_raw_jpeg();
void set_pair_raw_jpeg(bool on);

// Whether the copy command sorts by the reviewer's verdicts. Default: false.
bool sort_by_verdict();
void set_sort_by_verdict(bool on);

}  // namespace cull::app::preferences
