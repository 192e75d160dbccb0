#include "widgets/Dialogs.h"

#include "widgets/QtText.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

namespace kestrum {

namespace {

bool sessionEnding = false;

// A box narrower than its title makes the window manager shorten the title
// ("Ke… um"). The title bar's font is the window manager's, not ours: room
// for a bold and somewhat larger title, and for the icon and three buttons
// a title bar holds beside it.
int WidthForTitle(const QWidget& box) {
    QFont font = box.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    const QFontMetrics metrics(font);
    const int titleBarItem = metrics.height() + 8;
    return metrics.horizontalAdvance(box.windowTitle()) + 4 * titleBarItem;
}

// QMessageBox sizes itself to its text whatever minimum width it is given; a
// spacer across its grid is what it heeds.
void KeepWideEnoughForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(WidthForTitle(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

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
        KeepWideEnoughForTitle(box);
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
        // The filters read as their captions; the patterns they filter by
        // stay out of sight (see QtNameFilter).
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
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
        // The dialog names the chosen filter by its full text or by the
        // caption it shows.
        const QString chosen = dialog.selectedNameFilter();
        for (qsizetype i = 0; i < filters.size(); ++i) {
            if (chosen == filters.at(i) || chosen == ToQt(request.filters[i].first))
                result.filterIndex = static_cast<int>(i);
        }
        return result;
    }
};

} // namespace

void SetSessionEnding() {
    sessionEnding = true;
}

MessageBoxes& MessageBoxes::Real() {
    static RealMessageBoxes real;
    return real;
}

FileDialogs& FileDialogs::Real() {
    static RealFileDialogs real;
    return real;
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
    // The dialog filters by the patterns in the last parentheses and, with
    // its filter details hidden, shows the text before them: the caption,
    // whatever parentheses of its own it holds.
    return caption + " (" + patterns + ")";
}

} // namespace kestrum
