/*
 * Turns exceptions into error boxes under one program-wide title, which is looked up each time a
 * box is shown.
 */
#include "widgets/ErrorReport.h"

#include "support/Error.h"
#include "widgets/Dialogs.h"

namespace kestrum {

namespace {

std::string& TitleStore() {
    static std::string title = "Kestrum";
    return title;
}

} // namespace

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
    // "Disk full" gains a stop. "Stop!" stays as it is, since '!' (0x21) is below '.' (0x2E),
    // while "Why?" becomes "Why?." because '?' is 0x3F.
    if (last <= static_cast<unsigned char>('.'))
        return message;
    return message + ".";
}

void ReportError(const std::exception& error) {
    if (dynamic_cast<const AbortError*>(&error))
        return;
    MessageBoxes::Current().ShowError(ErrorTitle(), MessageWithFullStop(error.what()));
}

void ReportUnknownError() {
    MessageBoxes::Current().ShowError(ErrorTitle(), MessageWithFullStop("Unexpected error"));
}

} // namespace kestrum
