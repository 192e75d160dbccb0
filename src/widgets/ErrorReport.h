#pragma once
// The top-level error report. Errors are C++ exceptions that pass untouched
// through our own code and our controls; they are caught only where a Qt event
// enters our code (GuardEvent), and shown here.

#include <exception>
#include <string>

namespace kestrum {

// The title of every error box (set at start-up from the executable's name).
void SetErrorTitle(const std::string& title);
const std::string& ErrorTitle();

// The message as shown: a full stop is added unless it is empty or its last
// character is "." or has a smaller character code.
std::string MessageWithFullStop(const std::string& message);

// Shows the error of an exception in an error box (MessageBoxes) with the
// program title; AbortError shows nothing.
void ReportError(const std::exception& error);
void ReportUnknownError();

// Runs `body` and hands any exception to the report, so that none crosses Qt.
template <class Body> void GuardEvent(Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        ReportError(error);
    } catch (...) {
        ReportUnknownError();
    }
}

} // namespace kestrum
