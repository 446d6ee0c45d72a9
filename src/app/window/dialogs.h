#pragma once
// Modal dialogs of the window, behind one small interface so that tests can
// answer them without a real modal loop.
//
// GUI thread only. Every call blocks until the user has answered (the Qt
// implementation) or returns at once with a scripted answer (a test fake).
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace cull::app {

// A check box of a question: its label and whether it is ticked.
struct DialogOption {
    QString label;
    bool checked = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal error box.
    virtual void error(const QString& title, const QString& text) = 0;
    // A modal information box.
    virtual void info(const QString& title, const QString& text) = 0;
    // A modal information box with a check box labelled `opt_out`; Enter
    // dismisses it. Returns whether the check box was ticked. Without an
    // implementation of its own, a plain information box (never ticked).
    virtual bool info_with_opt_out(const QString& title, const QString& text, const QString& opt_out) {
        (void)opt_out;
        info(title, text);
        return false;
    }
    // A modal information box whose `details` (a long list) show in a
    // scrolling area of their own. Without an implementation of its own, a
    // plain information box with the details after the text.
    virtual void info_with_details(const QString& title, const QString& text, const QString& details) {
        info(title, text + QStringLiteral("\n\n") + details);
    }
    // A modal box of a long rich text (a table) that scrolls where it is
    // taller than the screen. Without an implementation of its own, a plain
    // information box.
    virtual void long_info(const QString& title, const QString& html) { info(title, html); }
    // A modal yes/no question; true only for an explicit yes.
    virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
    // A modal yes/no question with a check box labelled `option`, shown as
    // `checked` holds and read back into it when the user answers (either
    // way). Without an implementation of its own, a plain question that
    // leaves `checked` as it was.
    virtual bool ask_yes_no_with_option(const QString& title, const QString& text,
                                        const QString& option, bool& checked) {
        (void)option;
        (void)checked;
        return ask_yes_no(title, text);
    }
    // The same with several check boxes, one below the other, each read
    // back into its `checked`. Without an implementation of its own, only
    // the first is shown.
    virtual bool ask_yes_no_with_options(const QString& title, const QString& text,
                                         std::vector<DialogOption>& options) {
        if (options.empty()) return ask_yes_no(title, text);
        return ask_yes_no_with_option(title, text, options.front().label, options.front().checked);
    }
    // The platform's folder chooser; nothing when the user cancelled.
    virtual std::optional<QString> choose_folder(const QString& title) = 0;
};

// Message boxes and the folder chooser of Qt, parented to `parent`.
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    void error(const QString& title, const QString& text) override;
    void info(const QString& title, const QString& text) override;
    bool info_with_opt_out(const QString& title, const QString& text, const QString& opt_out) override;
    void info_with_details(const QString& title, const QString& text, const QString& details) override;
    void long_info(const QString& title, const QString& html) override;
    bool ask_yes_no(const QString& title, const QString& text) override;
    bool ask_yes_no_with_option(const QString& title, const QString& text, const QString& option,
                                bool& checked) override;
    bool ask_yes_no_with_options(const QString& title, const QString& text,
                                 std::vector<DialogOption>& options) override;
    std::optional<QString> choose_folder(const QString& title) override;

private:
    QWidget* parent_;
};

}  // namespace cull::app
