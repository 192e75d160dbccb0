#include "widgets/Dialogs.h"

#include "widgets/QtText.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

namespace kestrum {

namespace {

bool sessionEnding = false;

class RealMessageBoxes : public MessageBoxes {
public:
    void ShowError(const std::string& title, const std::string& message) override {
        if (sessionEnding) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
            return;
        }
        if (!qApp)
            return;
        // No parent: the box is modal for the whole program.
        QMessageBox box(QMessageBox::Critical, ToQt(title), ToQt(message), QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }
};

class RealFileDialogs : public FileDialogs {
public:
    FileDialogResult GetSaveFileName(const FileDialogRequest& request) override {
        return Run(request, QFileDialog::AcceptSave);
    }
    FileDialogResult GetOpenFileName(const FileDialogRequest& request) override {
        return Run(request, QFileDialog::AcceptOpen);
    }

private:
    static FileDialogResult Run(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
        FileDialogResult result;
        result.filterIndex = request.filterIndex;
        if (!qApp)
            return result;

        QFileDialog dialog;
        // The same dialog on every system, so that it behaves the same everywhere.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (!request.title.empty())
            dialog.setWindowTitle(ToQt(request.title));

        QStringList filters;
        for (const auto& [caption, mask] : request.filters)
            filters << ToQt(QtNameFilter(caption, mask));
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            const int index = request.filterIndex >= 0 && request.filterIndex < filters.size()
                                  ? request.filterIndex
                                  : 0;
            dialog.selectNameFilter(filters.at(index));
        }
        if (!request.defaultSuffix.empty())
            dialog.setDefaultSuffix(ToQt(request.defaultSuffix));
        if (!request.directory.empty())
            dialog.setDirectory(ToQt(request.directory));
        if (!request.fileName.empty())
            dialog.selectFile(ToQt(request.fileName));

        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return result;
        result.accepted = true;
        result.fileName = FromQt(dialog.selectedFiles().constFirst());
        const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
        if (chosen >= 0)
            result.filterIndex = static_cast<int>(chosen);
        return result;
    }
};

RealMessageBoxes realBoxes;
MessageBoxes* currentBoxes = &realBoxes;
RealFileDialogs realDialogs;
FileDialogs* currentDialogs = &realDialogs;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

void SetSessionEnding() {
    sessionEnding = true;
}

MessageBoxes& MessageBoxes::Current() {
    return *currentBoxes;
}

MessageBoxes* MessageBoxes::Install(MessageBoxes* boxes) {
    MessageBoxes* previous = currentBoxes;
    currentBoxes = boxes ? boxes : &realBoxes;
    return previous == &realBoxes ? nullptr : previous;
}

FileDialogs& FileDialogs::Current() {
    return *currentDialogs;
}

FileDialogs* FileDialogs::Install(FileDialogs* dialogs) {
    FileDialogs* previous = currentDialogs;
    currentDialogs = dialogs ? dialogs : &realDialogs;
    return previous == &realDialogs ? nullptr : previous;
}

std::string QtNameFilter(const std::string& caption, const std::string& mask) {
    std::string patterns;
    std::size_t start = 0;
    while (start <= mask.size()) {
        std::size_t end = mask.find(';', start);
        if (end == std::string::npos)
            end = mask.size();
        std::string pattern = mask.substr(start, end - start);
        // "*.*" stands for every file, also those without a dot in the name.
        if (pattern == "*.*")
            pattern = "*";
        if (!pattern.empty())
            patterns += (patterns.empty() ? "" : " ") + pattern;
        start = end + 1;
    }
    if (patterns.empty())
        patterns = "*";
    // The dialog takes the patterns from the last parentheses of the text,
    // so they are always given there, even when the caption shows others.
    if (EndsWith(caption, "(" + patterns + ")"))
        return caption;
    return caption + " (" + patterns + ")";
}

} // namespace kestrum
