#include "widgets/EditBox.h"

#include "widgets/ErrorReport.h"
#include "widgets/QtText.h"

namespace kestrum {

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
    // Only what the user types arrives here; the program's own changes raise
    // OnChange in SetText, so that an error in the handler reaches the setter.
    QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
        GuardEvent([&] {
            std::string text = FromQt(typed);
            if (text == text_)
                return;
            text_ = std::move(text);
            if (OnChange)
                OnChange(*this);
        });
    });
}

void EditBox::SetText(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    setText(ToQt(text_));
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
