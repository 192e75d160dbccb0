#pragma once
// The line under the commands that tells what a command has just done
// ("Converted Moctave.pch to 2.10"), so that a success is not silent. A
// message stays for a few seconds, or until it is cleared (the next command
// begins) or another one takes its place; the strip is hidden while it has
// none. Screen readers know it as a status bar and are told of each message.

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>

class QLabel;

namespace kestrum {

class StatusStrip : public QWidget {
public:
    // Long enough to read a file's name twice, short enough not to be taken
    // for the state of a later choice.
    static constexpr std::chrono::milliseconds kShownFor{6000};

    explicit StatusStrip(QWidget* parent = nullptr);

    // Shows `text` (in one line, its middle left out where it is too long)
    // for `duration`, in place of any message shown.
    void ShowMessage(const std::string& text, std::chrono::milliseconds duration = kShownFor);
    // Hides the message now.
    void Clear();

    // The message shown; empty once it has gone.
    const std::string& Message() const { return message_; }

    // The height the strip needs for one line in its font.
    int NeededHeight() const;

    QLabel* MessageLine = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowText();

    std::string message_;
    QTimer expiry_;
};

} // namespace kestrum
