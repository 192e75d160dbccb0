#pragma once
// Message boxes and file dialogs, behind interfaces that tests replace to give
// the answers a user would.

#include "support/Seam.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrum {

class MessageBoxes : public Seam<MessageBoxes> {
public:
    virtual ~MessageBoxes() = default;
    // A modal box with the error icon and one OK button.
    virtual void ShowError(const std::string& title, const std::string& message) = 0;

    // Qt's message boxes.
    static MessageBoxes& Real();
};

// From the end of the desktop session on, nobody answers a box: the message
// boxes shown after it (an error while the settings are saved, say) write their
// message to the standard error stream instead, which the session keeps.
void SetSessionEnding();

struct FileDialogRequest {
    std::string title;     // empty: the dialog's usual title
    std::string directory; // where the dialog starts
    std::string fileName;  // the proposed name (a bare name or a full path)
    std::vector<std::pair<std::string, std::string>> filters; // caption, mask ("*.pch", "*.a;*.b")
    int filterIndex = 0;           // the chosen entry of `filters`, counted from 0
    std::string defaultSuffix;     // without the dot; added to a name typed without extension
    bool confirmOverwrite = false; // ask before an existing file is chosen for saving
};

struct FileDialogResult {
    bool accepted = false;
    std::string fileName; // full path, when accepted
    int filterIndex = 0;  // the entry chosen, counted from 0
};

class FileDialogs : public Seam<FileDialogs> {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogResult GetSaveFileName(const FileDialogRequest& request) = 0;
    // The chosen file need not exist.
    virtual FileDialogResult GetOpenFileName(const FileDialogRequest& request) = 0;

    // Qt's file dialog.
    static FileDialogs& Real();
};

// The name filter as the file dialog takes it: "caption (patterns)", with
// ";" between patterns turned to blanks and "*.*" meaning every file. The
// dialog shows only the caption, as it stands.
std::string QtNameFilter(const std::string& caption, const std::string& mask);

} // namespace kestrum
