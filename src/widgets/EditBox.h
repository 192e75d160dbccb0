#pragma once
// A single-line edit box. OnChange is raised only on a real change of the text,
// at once, before SetText returns; an exception from the handler passes up to
// whoever set the text. A change made any other way (typing, Qt's own setText,
// clear or undo) keeps Text() up to date and raises OnChange as well, with an
// error reported where the change entered.

#include <QLineEdit>
#include <functional>
#include <string>

namespace kestrum {

class EditBox : public QLineEdit {
public:
    explicit EditBox(QWidget* parent = nullptr);

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);

    // The hint is shown as a tooltip only when ShowHint is on; screen readers
    // always have it as the box's description.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }
    void SetShowHint(bool show);

    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

    // Place and size in pixels relative to the parent.
    void SetBounds(int left, int top, int width, int height) {
        setGeometry(left, top, width, height);
    }

    std::function<void(EditBox&)> OnChange;

private:
    // Takes the text Qt shows as Text(), raising OnChange when it differs.
    void FollowQtText();

    // The exact bytes last set or typed: a file name that is no valid text
    // keeps them, which a round trip through QString would not.
    std::string text_;
    bool settingText_ = false;
    std::string hint_;
    bool showHint_ = false;
};

} // namespace kestrum
