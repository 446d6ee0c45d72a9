/*
 * Builds the wording of the copy command from plain values: the question before an export and the
 * box, details and status line after it. The count from files_in_folder feeds the question, and a
 * CopySummary feeds the three outcome texts. The box and the status line share counts, so their
 * figures agree, while the box cuts long lists and leaves the reasons for files not brought up to
 * date to the details.
 */
#include "app/commands/copy_texts.h"

#include <QStringList>
#include <algorithm>
#include <system_error>

namespace cull::app {
namespace {

// Long lists are cut: the box must fit on the screen.
constexpr std::size_t LISTED = 8;

// The singular is used for exactly 1, so zero reads "0 files".
QString count_of(std::size_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

QString file_name_of(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

// Each entry brings its own leading line break, so the result goes straight after a heading and is
// empty for an empty list. Ten entries give eight lines and "... and 2 more".
template <typename T, typename Line>
QString listed(const std::vector<T>& entries, Line line) {
    QString text;
    const std::size_t shown = std::min(entries.size(), LISTED);
    for (std::size_t i = 0; i < shown; ++i) text += QLatin1Char('\n') + line(entries[i]);
    if (entries.size() > shown)
        text += QStringLiteral("\n... and %1 more").arg(entries.size() - shown);
    return text;
}

// The copied and already-there figures are shown even at zero; the others appear when there is
// something to tell. No full stop is added, because the status line ends without one and the box
// adds its own.
QString counts(const CopySummary& s) {
    QString text = count_of(s.copied, "photo copied", "photos copied") + QStringLiteral(", ") +
                   QString::number(s.already_there) + QStringLiteral(" already there");
    if (!s.renamed.empty())
        text += QStringLiteral(", ") + QString::number(s.renamed.size()) +
                QStringLiteral(" under another name");
    if (s.missing > 0)
        text += QStringLiteral(", ") + QString::number(s.missing) + QStringLiteral(" no longer found");
    if (!s.sidecars_not_written.empty())
        text += QStringLiteral(", ") +
                count_of(s.sidecars_not_written.size(), "sidecar not written", "sidecars not written");
    return text;
}

}  // namespace

std::optional<std::size_t> files_in_folder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // Errors are collected in ec instead of thrown. If the walk fails part way, the count reached
    // so far is returned, so the question still says that the folder exists.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    std::size_t files = 0;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A separate error code keeps one entry whose type cannot be read from ending the whole
        // walk: that entry is merely not counted.
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) ++files;
    }
    return files;
}

QString copy_question_text(const QString& output, std::optional<std::size_t> existing_files) {
    QString text = QStringLiteral("This will copy files into:\n\n") + output + QStringLiteral("\n\n");
    // An existing empty folder holds the value 0 and still gets this paragraph; an absent folder
    // has no value and does not.
    if (existing_files) {
        text += QStringLiteral("This folder already exists and holds ") +
                count_of(*existing_files, "file", "files") +
                QStringLiteral(". Nothing in it will be replaced: photos already copied there are "
                               "passed over, and a different photo whose name is taken is copied "
                               "as \"name (2)\".\n\n");
    }
    return text + QStringLiteral("Originals will not be moved or deleted. Continue?");
}

QString copy_elsewhere_text(const QString& field, const QString& scanned) {
    return QStringLiteral("The folder field names ") + field + QStringLiteral("; the photos of the last scan, of ") +
           scanned + QStringLiteral(", will be copied there.\n\n");
}

QString sort_by_verdict_option_text() {
    return QStringLiteral("Sort by my verdicts (rejects to Rejects, picks and my group picks to Top Picks)");
}

QString embed_xmp_option_text() {
    return QStringLiteral("Embed XMP in JPEG, TIFF, PNG and WebP copies (instead of sidecar files)");
}

QString copy_done_text(const CopySummary& s, const QString& report) {
    QString text = QStringLiteral("Files copied successfully.\n\n") + counts(s) + QLatin1Char('.');
    if (!s.renamed.empty()) {
        // The photo is shown by its full path, its copy by file name alone.
        text += QStringLiteral("\n\nCopied under another name (the name was taken):") +
                listed(s.renamed, [](const std::pair<std::string, std::string>& entry) {
                    return QString::fromStdString(entry.first) + QStringLiteral("  as  ") +
                           file_name_of(entry.second);
                });
    }
    if (!s.sidecars_not_written.empty()) {
        text += QStringLiteral("\n\nSidecars not written (the name was taken):") +
                listed(s.sidecars_not_written,
                       [](const std::string& path) { return QString::fromStdString(path); });
    }
    // A re-export says what it changed; a first export reads as it always did.
    QStringList changes;
    if (s.moved > 0) changes << QStringLiteral("%1 moved to the folder they now belong in").arg(s.moved);
    // New sidecars alone are normal for a first export, so they are mentioned just when others
    // were updated: 3 written and 0 updated adds nothing, 3 written and 2 updated adds both
    // figures.
    if (s.sidecars_updated > 0)
        changes << QStringLiteral("sidecars: %1 written, %2 updated").arg(s.sidecars_written).arg(s.sidecars_updated);
    // Newly embedded packets follow the same idea: 5 embedded with nothing else changed stays
    // silent, but 5 embedded and 2 copies moved gives "embedded XMP: 5 written, 0 updated".
    if (s.packets_updated > 0 || (s.packets_embedded > 0 && (s.moved > 0 || s.sidecars_updated > 0)))
        changes << QStringLiteral("embedded XMP: %1 written, %2 updated").arg(s.packets_embedded).arg(s.packets_updated);
    if (!changes.isEmpty()) text += QStringLiteral("\n\nBrought up to date: ") + changes.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (!s.not_up_to_date.empty())
        text += QStringLiteral("\n\n") +
                count_of(s.not_up_to_date.size(), "file could not be brought up to date",
                         "files could not be brought up to date") +
                QStringLiteral(": see the details.");
    if (!s.manifest_problem.empty())
        text += QStringLiteral("\n\nThe record of the earlier export was damaged: nothing it named was moved or rewritten.");
    return text + QStringLiteral("\n\nReport created:\n") + report;
}

// The manifest's trouble comes first, then the files. With neither, joining no lines gives an
// empty string, by which the caller chooses the plain box.
QString copy_done_details(const CopySummary& s) {
    QStringList lines;
    if (!s.manifest_problem.empty()) lines << QString::fromStdString(s.manifest_problem);
    for (const auto& [file, reason] : s.not_up_to_date)
        lines << QString::fromStdString(file) + QStringLiteral(": ") + QString::fromStdString(reason);
    return lines.join(QLatin1Char('\n'));
}

QString copy_done_status(const CopySummary& s, const QString& output) {
    return QStringLiteral("Done. Output folder: ") + output + QStringLiteral("  |  ") + counts(s);
}

}  // namespace cull::app
