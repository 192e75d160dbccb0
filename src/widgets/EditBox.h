#pragma once
// A single-line edit box. OnChange is raised only on a real change of the text,
// at once, before SetText returns; an exception from the handler passes up to
// whoever set the text.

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
    std::string text_;
    std::string hint_;
    bool showHint_ = false;
};

} // namespace kestrum
