/*
 * Stores each remembered choice under a fixed key in one per-user INI file. Every getter and
 * setter goes through open(), which builds a temporary QSettings that lives for that single
 * statement, so no state is shared between calls. A getter supplies its own default for a key
 * never written. Renaming a key makes the value saved under the old one unreachable.
 */
#include "app/window/preferences.h"

#include <QSettings>

namespace cull::app::preferences {

namespace {

constexpr const char* HIDE_LEARNING_BOX = "review/hide_learning_recorded_box";
constexpr const char* NEXT_GROUP = "review/next_group_after_decision";
// Its own key since the cards stand beside their captions: a split dragged
// for the older, taller cards would squeeze the preview at the first start.
constexpr const char* PREVIEW_SPLIT = "window/preview_sheet_split";
constexpr const char* LAST_FOLDER = "scan/last_folder";
constexpr const char* EMBED_XMP = "copy/embed_xmp";
constexpr const char* SORT_BY_VERDICT = "copy/sort_by_verdict";
constexpr const char* PAIR_RAW_JPEG = "scan/pair_raw_jpeg";

// QSettings cannot be copied; returning it straight from the constructor call builds it in the
// caller's place.
QSettings open() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevant"),
                     QStringLiteral("Brevant Photo Culling"));
}

}  // namespace

bool hide_learning_box() { return open().value(HIDE_LEARNING_BOX, false).toBool(); }

void set_hide_learning_box(bool hide) { open().setValue(HIDE_LEARNING_BOX, hide); }

bool next_group_after_decision() { return open().value(NEXT_GROUP, false).toBool(); }

void set_next_group_after_decision(bool on) { open().setValue(NEXT_GROUP, on); }

// One entry that is no number or not positive discards the whole list: a stored 400, 0 comes back
// empty, so the caller never gets half a split.
QList<int> preview_split() {
    QList<int> sizes;
    // An INI file hands numbers back as text, hence the conversion with a check.
    for (const QVariant& v : open().value(PREVIEW_SPLIT).toList()) {
        bool ok = false;
        const int size = v.toInt(&ok);
        if (!ok || size <= 0) return {};
        sizes << size;
    }
    return sizes;
}

void set_preview_split(const QList<int>& sizes) {
    QVariantList list;
    for (int size : sizes) list << size;
    open().setValue(PREVIEW_SPLIT, list);
}

QString last_folder() { return open().value(LAST_FOLDER, QString()).toString(); }

void set_last_folder(const QString& folder) { open().setValue(LAST_FOLDER, folder); }

bool embed_xmp() { return open().value(EMBED_XMP, false).toBool(); }

void set_embed_xmp(bool on) { open().setValue(EMBED_XMP, on); }

bool pair_raw_jpeg() { return open().value(PAIR_RAW_JPEG, true).toBool(); }

void set_pair_raw_jpeg(bool on) { open().setValue(PAIR_RAW_JPEG, on); }

bool sort_by_verdict() { return open().value(SORT_BY_VERDICT, false).toBool(); }

void set_sort_by_verdict(bool on) { open().setValue(SORT_BY_VERDICT, on); }

}  // namespace cull::app::preferences
