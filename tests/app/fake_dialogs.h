#pragma once
// A Dialogs stand-in for widget tests: records every box it was asked to
// show and answers questions and the folder chooser from a script.
#include <deque>
#include <optional>
#include <vector>

#include "app/window/dialogs.h"

namespace cull::test {

class FakeDialogs final : public app::Dialogs {
public:
    enum class Kind { Error, Info, Question, ChooseFolder };
    struct Call {
        Kind kind;
        QString title;
        QString text;
    };

    void error(const QString& title, const QString& text) override {
        calls.push_back({Kind::Error, title, text});
    }
    void info(const QString& title, const QString& text) override {
        calls.push_back({Kind::Info, title, text});
    }
    // Recorded as an information box; ticks the check box when scripted to.
    bool info_with_opt_out(const QString& title, const QString& text, const QString& opt_out) override {
        calls.push_back({Kind::Info, title, text});
        opt_out_labels.push_back(opt_out);
        if (opt_out_answers.empty()) return false;
        const bool answer = opt_out_answers.front();
        opt_out_answers.pop_front();
        return answer;
    }
    bool ask_yes_no(const QString& title, const QString& text) override {
        calls.push_back({Kind::Question, title, text});
        if (yes_no_answers.empty()) return false;
        const bool answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    // Recorded as a question; the check box is shown as `checked` says
    // (kept in `option_shown`) and then set from `option_answers` if scripted.
    bool ask_yes_no_with_option(const QString& title, const QString& text, const QString& option,
                                bool& checked) override {
        option_labels.push_back(option);
        option_shown.push_back(checked);
        if (!option_answers.empty()) {
            checked = option_answers.front();
            option_answers.pop_front();
        }
        return ask_yes_no(title, text);
    }
    // Each check box as above, in order.
    bool ask_yes_no_with_options(const QString& title, const QString& text,
                                 std::vector<app::DialogOption>& options) override {
        for (app::DialogOption& option : options) {
            option_labels.push_back(option.label);
            option_shown.push_back(option.checked);
            if (!option_answers.empty()) {
                option.checked = option_answers.front();
                option_answers.pop_front();
            }
        }
        return ask_yes_no(title, text);
    }
    std::optional<QString> choose_folder(const QString& title) override {
        calls.push_back({Kind::ChooseFolder, title, QString()});
        if (folder_answers.empty()) return std::nullopt;
        auto answer = folder_answers.front();
        folder_answers.pop_front();
        return answer;
    }

    // Calls of one kind, in order.
    std::vector<Call> of(Kind kind) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    std::vector<Call> calls;
    std::deque<bool> yes_no_answers;                   // default: no
    std::deque<bool> opt_out_answers;                  // default: not ticked
    std::vector<QString> opt_out_labels;
    std::vector<QString> option_labels;                // check boxes of questions
    std::vector<bool> option_shown;                    // how each was ticked when shown
    std::deque<bool> option_answers;                   // default: left as shown
    std::deque<std::optional<QString>> folder_answers;  // default: cancelled
};

}  // namespace cull::test
