/*
 * Shows a folder below its chain of parents and above its subfolders, and changes the program's
 * current directory when an entry is opened. A double-click or Enter goes through OpenEntry to
 * SetDirectory, which reads all it needs before it updates the rows, the drive box and the file
 * list. The folder watch calls Refresh instead, which rereads the subfolders and tries to keep the
 * highlight and scroll position. Both end in Rebuild, which takes the folder from directory_, so
 * that must be set first.
 */
#include "widgets/DirectoryListBox.h"

#include "platform/CurrentDirectory.h"
#include "platform/DirectoryCase.h"
#include "platform/DirectoryScan.h"
#include "platform/FileAccess.h"
#include "support/Error.h"
#include "support/Paths.h"
#include "widgets/Accessible.h"
#include "widgets/BrowserModels.h"
#include "widgets/DriveComboBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/FileListBox.h"
#include "widgets/FocusFrame.h"
#include "widgets/FolderWatch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace kestrum {

namespace {

// "/", then every directory on the path down to `directory`, then its subdirectories.
std::vector<DirectoryEntry> EntriesFor(const std::string& directory,
                                       const std::vector<std::string>& subdirectories) {
    // The root is entered outright because the loop starts behind the leading slash. For "/" the
    // loop does not run, and the subfolders get depth 1.
    std::vector<DirectoryEntry> entries{{"/", "/", 0, true}};
    std::string path;
    int depth = 0;
    std::size_t start = 1;
    // "/usr/lib" adds "usr" at depth 1 with path "/usr", then "lib" at depth 2 with path
    // "/usr/lib"; its subfolders get depth 3.
    while (start < directory.size()) {
        std::size_t end = directory.find('/', start);
        if (end == std::string::npos)
            end = directory.size();
        const std::string name = directory.substr(start, end - start);
        path += "/" + name;
        entries.push_back({name, path, ++depth, true});
        start = end + 1;
    }
    for (const std::string& name : subdirectories)
        entries.push_back({name, JoinPath(directory, name), depth + 1, false});
    return entries;
}

std::vector<std::string> SubdirectoriesAtStart(const std::string& directory) {
    try {
        return ListSubdirectories(directory);
    } catch (const IoError&) {
        return {}; // an unreadable start directory is shown without its subdirectories
    }
}

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListView(parent), model_(new DirectoryListModel(this)), watch_(new FolderWatch(this, [this] {
          // Refresh reads the subfolders before it replaces any row, so a failed read leaves the
          // list whole.
          try {
              Refresh();
          } catch (const IoError&) {
              // unreadable just now: it keeps what it showed
          }
      })) {
    // The selection model that Rebuild uses exists only once the model is set.
    setModel(model_);
    setItemDelegate(new BrowserItemDelegate(ItemHeight, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAccessibleName(QStringLiteral("Directories"));
    NameScrollBars(*this, QStringLiteral("Directories"));
    setAccessibleDescription(
        QStringLiteral("The directory shown and those above and below it; Enter opens one"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    new FocusFrame(*this);
    directory_ = CurrentDirectoryOrRoot();
    Rebuild(SubdirectoriesAtStart(directory_));
}

DirectoryListBox::~DirectoryListBox() = default;

void DirectoryListBox::SetDirectory(const std::string& directory) {
    // Opening the folder already shown neither rereads it nor calls OnChange.
    if (directory.empty() || SameDirectoryText(directory, directory_))
        return;
    // Everything that can fail is read before anything changes.
    EnteredDirectory entered(directory);
    // Asked for after entering, so directory_ holds the path as CurrentDirectory gives it, even
    // for a relative argument. The "." below also relies on having entered.
    const std::string newDirectory = CurrentDirectory();
    std::vector<std::string> subdirectories = ListSubdirectories(".");
    const bool relist = fileList_ != nullptr && !fileList_->ShowsDirectory(newDirectory);
    FileListBox::Listing listing;
    if (relist)
        listing = fileList_->ReadListing(newDirectory);
    // Stands behind the last read: an error above leaves directory_, the rows and the file list as
    // they were.
    entered.Keep();

    directory_ = newDirectory;
    if (driveCombo_ != nullptr)
        driveCombo_->FollowDirectory(directory_);
    Rebuild(std::move(subdirectories));
    // Uses the listing read above, so the file list needs no second read that could fail halfway
    // through the change.
    if (relist)
        fileList_->ApplyListing(std::move(listing));
    // Called last, so a handler finds the rows, drive box and file list already at the new folder.
    if (OnChange)
        OnChange();
}

void DirectoryListBox::SetFileList(FileListBox* fileList) {
    fileList_ = fileList;
    // A list attached late is brought to the current folder at once.
    if (fileList_ != nullptr)
        fileList_->SetDirectory(directory_);
}

void DirectoryListBox::SetDriveCombo(DriveComboBox* driveCombo) {
    driveCombo_ = driveCombo;
}

int DirectoryListBox::Count() const {
    return static_cast<int>(model_->Entries().size());
}

std::string DirectoryListBox::EntryPath(int index) const {
    // An index out of range, -1 included, throws std::out_of_range, so callers check first.
    return model_->Entries().at(static_cast<std::size_t>(index)).path;
}

int DirectoryListBox::ItemIndex() const {
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DirectoryListBox::OpenEntry(int index) {
    // EntryPath returns a copy, which outlives the entries that SetDirectory replaces. An index of
    // -1, when no row is current, does nothing.
    if (index >= 0 && index < Count())
        SetDirectory(EntryPath(index));
}

void DirectoryListBox::HoldWatch(bool held) {
    watch_->Hold(held);
}

void DirectoryListBox::Refresh() {
    // A vanished folder is only reported; the rows stay until the handler goes elsewhere.
    if (!IsFolder(directory_)) {
        if (OnFolderGone)
            OnFolderGone();
        return;
    }
    // The highlight is remembered by path, since a folder added above it would shift its row from,
    // say, 5 to 6.
    const int highlighted = ItemIndex();
    const std::string path = highlighted >= 0 ? EntryPath(highlighted) : std::string();
    // Read before Rebuild, which scrolls to the shown folder, and put back at the end.
    const int scrolled = verticalScrollBar()->value();
    Rebuild(ListSubdirectories(directory_));
    // If the highlighted folder is gone, no row matches and Rebuild's choice, the folder shown,
    // stays highlighted.
    for (int row = 0; row < Count(); ++row) {
        if (EntryPath(row) == path)
            selectionModel()->setCurrentIndex(model_->index(row),
                                              QItemSelectionModel::ClearAndSelect);
    }
    verticalScrollBar()->setValue(scrolled);
}

void DirectoryListBox::Rebuild(std::vector<std::string> subdirectories) {
    watch_->Watch(directory_);
    std::vector<DirectoryEntry> entries = EntriesFor(directory_, subdirectories);
    // Entries on the path are open and come before the closed subfolders, so the last open one is
    // the folder shown: row 2 for "/usr/lib".
    int shownRow = 0; // the directory shown: the last entry on the path
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].open)
            shownRow = static_cast<int>(i);
    }
    // The reset clears the current row, so it is set again only after this.
    model_->Reset(std::move(entries));
    const QModelIndex current = model_->index(shownRow);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    scrollTo(current);
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // An error from opening a folder stops at the guard instead of passing through Qt's event
    // code.
    GuardEvent([&] {
        QListView::mouseDoubleClickEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        // A double-click on the blank area below the rows has no valid index and opens nothing.
        if (index.isValid())
            OpenEntry(index.row());
    });
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    GuardEvent([&] {
        // Both the main and the keypad key open the current row, and the base class does not see
        // them.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            OpenEntry(ItemIndex());
            return;
        }
        QListView::keyPressEvent(event);
    });
}

} // namespace kestrum
