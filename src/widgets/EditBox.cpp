#include "widgets/EditBox.h"

#include "widgets/ErrorReport.h"
#include "widgets/QtText.h"

namespace kestrum {

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
    // Every change of the text arrives here but those of SetText, which raises
    // OnChange itself, so that an error in the handler reaches the setter.
    QObject::connect(this, &QLineEdit::textChanged, this, [this] {
        if (!settingText_)
            GuardEvent([&] { FollowQtText(); });
    });
}

void EditBox::FollowQtText() {
    std::string text = FromQt(QLineEdit::text());
    if (text == text_)
        return;
    text_ = std::move(text);
    if (OnChange)
        OnChange(*this);
}

void EditBox::SetText(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    settingText_ = true;
    setText(ToQt(text_));
    settingText_ = false;
    if (OnChange)
        OnChange(*this);
}

void EditBox::SetHint(const std::string& hint) {
    hint_ = hint;
    setToolTip(showHint_ ? ToQt(hint_) : QString());
    setAccessibleDescription(ToQt(hint_));
}

void EditBox::SetShowHint(bool show) {
    showHint_ = show;
    setToolTip(showHint_ ? ToQt(hint_) : QString());
}

} // namespace kestrum
