// The reviewer's work kept: the decisions restored for each scan from the
// learning history, each new decision added to them, and the reviewer's pick
// shown in the table, the panel's header and the cards.
#include <QFrame>
#include <algorithm>
#include <QGridLayout>
#include <QLabel>

#include "app/click_label.h"
#include "app/results_model.h"
#include "app/review_text.h"
#include "app/styles.h"
#include "app/tamsel_app.h"
#include "history/decision_book.h"
#include "history/learning_event.h"

namespace cull::app {

void TamselApp::install_review(std::shared_ptr<history::DecisionBook> book, RestoredReview restored,
                               std::filesystem::path scanned) {
    decision_book = std::move(book);
    scanned_folder = std::move(scanned);
    reviewed_groups = std::move(restored.reviewed);
    your_picks = std::move(restored.your_picks);
    results_model->reviewed_changed({});
}

void TamselApp::remember_decision(const history::LearningEvent& event) {
    // A photo in no group, decided with no group open, belongs to no group.
    if (event.group_id.empty()) return;
    if (decision_book)
        decision_book->record(event.folder, event.group_id, event.ai_pick,
                              history::ReviewDecision{event.action, event.user_pick});
    const auto group = std::find_if(group_summaries.begin(), group_summaries.end(),
                                    [&](const GroupRef& g) { return g && g->group == event.group_id; });
    if (group == group_summaries.end() || (*group)->best != event.ai_pick) return;
    your_picks[event.group_id] = event.user_pick;
    results_model->reviewed_changed(event.group_id);
    if (current_group && current_group->group == event.group_id) refresh_your_pick_badges();
}

std::string TamselApp::your_pick_name(const std::string& group_id) const {
    const auto found = your_picks.find(group_id);
    return found == your_picks.end() ? std::string() : found->second;
}

PhotoRef TamselApp::your_pick_in(const GroupSummary& group) const {
    return member_named(group, your_pick_name(group.group));
}

std::map<std::string, std::string> TamselApp::reviewer_picks_of_scan() const {
    std::map<std::string, std::string> picks;
    for (const GroupRef& group : group_summaries)
        if (group)
            if (const PhotoRef yours = your_pick_in(*group)) picks[group->group] = yours->file_name;
    return picks;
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
                         ai_pick ? ai_pick->file_name : std::string(), your_pick_name(group.group))));

    const PhotoRef yours = your_pick_in(group);
    auto same = [](const PhotoRef& a, const PhotoRef& b) { return a && b && a->file_path == b->file_path; };
    for (std::size_t i = 0; i < group.items.size(); ++i) {
        const PhotoRef& item = group.items[i];
        QLayoutItem* cell = group_grid->itemAtPosition(static_cast<int>(i / 3), static_cast<int>(i % 3));
        auto* card = cell ? qobject_cast<QFrame*>(cell->widget()) : nullptr;
        if (!card || !item) continue;
        const bool is_ai_pick = same(item, ai_pick);
        const bool is_selected = same(item, current_photo);
        const bool is_yours = same(item, yours);
        style::apply(card, style::card_style(is_selected, is_yours, is_ai_pick));
        if (auto* caption = dynamic_cast<ClickLabel*>(card->findChild<QLabel*>(QStringLiteral("caption")))) {
            const auto [rank, total] = rank_in_current_group(*item);
            caption->setText(QString::fromStdString(
                card_caption(*item, is_ai_pick, is_selected, rank, total, is_yours)));
        }
    }
}

}  // namespace cull::app
