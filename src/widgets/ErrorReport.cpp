#include "widgets/ErrorReport.h"

#include "support/Error.h"
#include "widgets/Dialogs.h"

namespace kestrum {

namespace {

// The real report: a modal message box.
class MessageBoxPresenter : public ErrorPresenter {
public:
    void ShowError(const std::string& title, const std::string& message) override {
        MessageBoxes::Current().ShowError(title, message);
    }
};

MessageBoxPresenter realPresenter;
ErrorPresenter* currentPresenter = &realPresenter;

std::string& TitleStore() {
    static std::string title = "Kestrum";
    return title;
}

} // namespace

ErrorPresenter& ErrorPresenter::Current() {
    return *currentPresenter;
}

ErrorPresenter* ErrorPresenter::Install(ErrorPresenter* presenter) {
    ErrorPresenter* previous = currentPresenter;
    currentPresenter = presenter ? presenter : &realPresenter;
    return previous == &realPresenter ? nullptr : previous;
}

void SetErrorTitle(const std::string& title) {
    TitleStore() = title;
}

const std::string& ErrorTitle() {
    return TitleStore();
}

std::string MessageWithFullStop(const std::string& message) {
    if (message.empty())
        return message;
    // Bytes of 0x80 and above count as larger than '.', as in an 8-bit code page.
    const auto last = static_cast<unsigned char>(message.back());
    if (last <= static_cast<unsigned char>('.'))
        return message;
    return message + ".";
}

void ReportError(const std::exception& error) {
    if (dynamic_cast<const AbortError*>(&error))
        return;
    ErrorPresenter::Current().ShowError(ErrorTitle(), MessageWithFullStop(error.what()));
}

void ReportUnknownError() {
    ErrorPresenter::Current().ShowError(ErrorTitle(), MessageWithFullStop("Unexpected error"));
}

} // namespace kestrum
