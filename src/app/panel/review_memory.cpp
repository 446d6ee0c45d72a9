// The reviewer's work kept: the decisions restored for each scan from the
// learning history, each new decision added to them, and the reviewer's pick
// shown in the table, the panel's header and the cards.
#include <QFrame>
#include <algorithm>
#include <QGridLayout>
#include <QLabel>

#include "app/window/click_label.h"
#include "app/table/results_model.h"
#include "app/panel/card_layout.h"
#include "app/panel/review_text.h"
#include "app/window/styles.h"
#include "app/window/tamsel_app.h"
#include "history/learning_event.h"

namespace cull::app {

void TamselApp::remember_decision(const history::LearningEvent& event) {
    scan_review.record_decision(event.folder, event.group_id, event.action, event.ai_pick, event.user_pick);
}

void TamselApp::on_review_changed(ScanReview::Change change, const std::string& group_id) {
    switch (change) {
    case ScanReview::Change::cleared:
    case ScanReview::Change::installed:
        // The old rows lose their marks, the new ones get theirs; an undo
        // step of another scan's photos has nothing left to act on.
        results_model->reviewed_changed({});
        verdict_undo.clear();
        update_verdict_counter();
        display_sources->set(shown_from_companions());
        break;
    case ScanReview::Change::appended:
        // The new rows read their marks as they are painted.
        update_verdict_counter();
        display_sources->add(shown_from_companions());
        break;
    case ScanReview::Change::completed:
        break;
    case ScanReview::Change::reviewed:
        results_model->reviewed_changed(group_id);
        break;
    case ScanReview::Change::decision:
        results_model->reviewed_changed(group_id);
        if (current_group && current_group->group == group_id) refresh_your_pick_badges();
        break;
    case ScanReview::Change::on_show:
        keep_group_on_show();
        break;
    case ScanReview::Change::verdict:
        on_verdicts_changed(scan_review.changed_verdicts());
        break;
    }
    update_decision_buttons();
}

std::map<std::string, std::string> TamselApp::shown_from_companions() const {
    // A pair is shown from its companion, which decodes faster.
    std::map<std::string, std::string> shown_instead;
    for (const PhotoRef& r : results)
        if (const PhotoRef companion = r ? scan_review.companion_of(r->file_path) : nullptr)
            shown_instead[r->file_path] = companion->file_path;
    return shown_instead;
}

void TamselApp::refresh_your_pick_badges() {
    if (!current_group) return;
    const GroupSummary& group = *current_group;
    const PhotoRef ai_pick = ai_pick_for_group;
    // The header names the group only while one of its photos is shown; a
    // photo in no group keeps its own line.
    if (current_photo && current_photo->group_id == group.group)
        group_header_label->setText(QString::fromStdString(
            group_header(group.group, group.type, group.items.size(),
                         ai_pick ? ai_pick->file_name : std::string(), scan_review.your_pick_name(group.group))));

    const PhotoRef yours = scan_review.your_pick_in(group);
    auto same = [](const PhotoRef& a, const PhotoRef& b) { return a && b && a->file_path == b->file_path; };
    for (std::size_t i = 0; i < group.items.size(); ++i) {
        const PhotoRef& item = group.items[i];
        QLayoutItem* cell = group_grid->itemAtPosition(static_cast<int>(i / CARD_COLUMNS), static_cast<int>(i % CARD_COLUMNS));
        auto* card = cell ? qobject_cast<QFrame*>(cell->widget()) : nullptr;
        if (!card || !item) continue;
        const bool is_ai_pick = same(item, ai_pick);
        const bool is_selected = same(item, current_photo);
        const bool is_yours = same(item, yours);
        style::apply(card, style::card_style(is_selected, is_yours, is_ai_pick));
        if (auto* caption = dynamic_cast<ClickLabel*>(card->findChild<QLabel*>(QStringLiteral("caption")))) {
            const auto [rank, total] = rank_in_current_group(*item);
            caption->set_kept_prefix(QString::fromStdString(card_badges(is_ai_pick, is_selected, is_yours)));
            caption->setText(QString::fromStdString(
                                 card_caption(*item, is_ai_pick, is_selected, rank, total, is_yours)) +
                             verdict_caption_line(photo_badge(item)));
        }
    }
}

}  // namespace cull::app
