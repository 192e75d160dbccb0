/*
 * Lists the files of one directory that match a mask and reports what the user chooses among them.
 * A listing is first read whole by ReadListing and only then put in place, either by ApplyListing,
 * which drops the selection, or by ListKeepingTheChoice, which carries it over by name. Input
 * events run through RunUserInput: Qt's signals set selectionTouched_, and once Qt's handler has
 * returned AfterUserInput raises OnClick and, when the focused row differs from rememberedIndex_,
 * goes on to ChangeStep, which updates the edit box and raises OnChange.
 */
#include "widgets/FileListBox.h"

#include "platform/CurrentDirectory.h"
#include "platform/DirectoryCase.h"
#include "platform/DirectoryScan.h"
#include "platform/FileAccess.h"
#include "support/Error.h"
#include "support/Paths.h"
#include "widgets/Accessible.h"
#include "widgets/BrowserModels.h"
#include "widgets/EditBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/FocusFrame.h"
#include "widgets/FolderWatch.h"
#include "widgets/PatchMarks.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <set>

namespace kestrum {

FileListBox::FileListBox(QWidget* parent)
    : QListView(parent), model_(new FileListModel(this)),
      marks_(new PatchMarks(*this, [this](int row) { return JoinPath(directory_, Item(row)); })),
      watch_(new FolderWatch(this, [this] { RelistQuietly(); })) {
    model_->SetMarks(marks_);
    model_->SetPathOf([this](int row) { return JoinPath(directory_, Item(row)); });
    // Setting the model gives the view a new selection model, so the connections below must come
    // after this.
    setModel(model_);
    // Chosen patches dragged out are copied by a file manager, opened by an editor.
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setItemDelegate(new BrowserItemDelegate(ItemHeight, this, true));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAccessibleName(QStringLiteral("Files"));
    NameScrollBars(*this, QStringLiteral("Files"));
    setAccessibleDescription(QStringLiteral("The files of the directory that match the file type"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    new FocusFrame(*this);
    setLayoutMode(QListView::SinglePass);
    // These only take note; the handlers run after Qt's own code has returned.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionTouched_ = true; });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { selectionTouched_ = true; });
    directory_ = CurrentDirectoryOrRoot();
    ListAtStart();
}

FileListBox::~FileListBox() = default;

int FileListBox::Count() const {
    return static_cast<int>(model_->Names().size());
}

const std::string& FileListBox::Item(int index) const {
    // An index out of range throws std::out_of_range; a negative one does too, as the cast makes
    // it huge.
    return model_->Names().at(static_cast<std::size_t>(index));
}

int FileListBox::SelCount() const {
    int count = 0;
    // The selection is held as ranges of rows: rows 2 to 4 and row 7 give 3 + 1 = 4.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        count += range.height();
    return count;
}

bool FileListBox::Selected(int index) const {
    return index >= 0 && index < Count() && selectionModel()->isSelected(model_->index(index));
}

int FileListBox::ItemIndex() const {
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::string FileListBox::FileName() const {
    const int focused = ItemIndex();
    // Focus and selection are separate in an extended selection: a Ctrl+click can leave the
    // focused row unselected, and then there is no file name.
    if (focused < 0 || !Selected(focused))
        return std::string();
    return JoinPath(directory_, Item(focused));
}

bool FileListBox::ShowsDirectory(const std::string& directory) const {
    return SameDirectoryText(directory, directory_);
}

void FileListBox::SetDirectory(const std::string& directory) {
    if (ShowsDirectory(directory))
        return;
    // Reading comes first, so an IoError leaves the directory, names and selection shown as they
    // were.
    ApplyListing(ReadListing(directory));
}

void FileListBox::SetMask(const std::string& mask) {
    if (mask == mask_)
        return;
    // In force for the next listing even when this one fails.
    mask_ = mask;
    List();
}

void FileListBox::SetFileEdit(EditBox* edit) {
    fileEdit_ = edit;
    if (fileEdit_ == nullptr)
        return;
    // The edit box is already set here, so the ChangeStep at the end of this listing writes to it.
    ListAtStart();
    WriteFocusedNameOrMask();
}

void FileListBox::Relist() {
    Listing listing;
    try {
        listing = ReadListing(directory_);
    } catch (const IoError&) {
        if (IsFolder(directory_))
            throw; // there, but not readable now: the user is told
        // The handler may move this list elsewhere, so the failed listing must not be applied
        // after it. Without a handler, the names stay empty and the list is shown empty under the
        // old path.
        if (OnFolderGone) {
            OnFolderGone();
            return;
        }
        listing.directory = directory_;
    }
    ListKeepingTheChoice(std::move(listing));
}

// Nobody asked for this listing: a folder that cannot be read just now keeps
// what it showed, without an error box out of the blue.
void FileListBox::RelistQuietly() {
    try {
        Relist();
    } catch (const IoError&) {
    }
}

void FileListBox::HoldWatch(bool held) {
    watch_->Hold(held);
}

void FileListBox::ListKeepingTheChoice(Listing listing) {
    // Names are gathered before the reset, because rows mean nothing afterwards: a file in row 1
    // moves to row 2 when another appears above it.
    std::set<std::string> chosen;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        chosen.insert(Item(index.row()));
    const int focusedRow = ItemIndex();
    const std::string focused = focusedRow >= 0 ? Item(focusedRow) : std::string();
    const int scrolled = verticalScrollBar()->value();

    directory_ = std::move(listing.directory);
    marks_->Renew();
    model_->Reset(std::move(listing.names));
    QItemSelection selection;
    QModelIndex focus;
    const std::vector<std::string>& names = model_->Names();
    for (std::size_t row = 0; row < names.size(); ++row) {
        const QModelIndex index = model_->index(static_cast<int>(row));
        if (chosen.count(names[row]) != 0)
            selection.select(index, index);
        if (!focused.empty() && names[row] == focused)
            focus = index;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the focus without selecting, so a focused file that was not selected stays
    // that way.
    if (focus.isValid())
        selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    verticalScrollBar()->setValue(scrolled);
    if (focused.empty() || focus.isValid())
        rememberedIndex_ = ItemIndex(); // the same file, perhaps in another row
    else
        ChangeStep(); // the focused file has gone
}

bool FileListBox::ChooseItem(const std::string& name) {
    const std::vector<std::string>& names = model_->Names();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return false;
    const QModelIndex item = model_->index(static_cast<int>(found - names.begin()));
    // Clearing the note first means OnClick runs only if this call changes something; choosing the
    // sole selected, focused file again raises nothing but still returns true. Errors of the
    // handlers pass to the caller, as there is no GuardEvent here.
    selectionTouched_ = false;
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    scrollTo(item);
    AfterUserInput();
    return true;
}

void FileListBox::ShowChosen(const std::string& name) {
    const std::vector<std::string>& names = model_->Names();
    const auto found = name.empty() ? names.end() : std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        selectionModel()->clearSelection();
    } else {
        const QModelIndex item = model_->index(static_cast<int>(found - names.begin()));
        selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        scrollTo(item);
    }
    // Forgetting the signals just raised, and taking the present row as known, keeps this choice
    // silent: neither OnClick nor OnChange runs.
    selectionTouched_ = false;
    rememberedIndex_ = ItemIndex();
}

FileListBox::Listing FileListBox::ReadListing(const std::string& directory) const {
    EnteredDirectory entered(directory);
    // The initialisers run left to right: the directory is taken as the system spells it, then its
    // files are read from ".". If either throws, Keep is not reached.
    Listing listing{CurrentDirectory(), ListFiles(".", mask_)};
    entered.Keep();
    return listing;
}

void FileListBox::ApplyListing(Listing listing) {
    // The path callbacks of the marks and the model join names to directory_, so it changes before
    // they are renewed.
    directory_ = std::move(listing.directory);
    watch_->Watch(directory_);
    marks_->Renew();
    model_->Reset(std::move(listing.names));
    // This clears the focused row too, so ChangeStep remembers -1 and writes the mask to the edit
    // box.
    selectionModel()->clear();
    ChangeStep();
}

void FileListBox::List() {
    ApplyListing(ReadListing(directory_));
}

// While the window is being built a directory that cannot be read leaves the
// list empty: there is nobody yet to tell, and the program must still start.
void FileListBox::ListAtStart() {
    Listing listing;
    try {
        listing = ReadListing(directory_);
    } catch (const IoError&) {
        listing.directory = directory_;
    }
    ApplyListing(std::move(listing));
}

void FileListBox::ChangeStep() {
    // The row is remembered before any handler runs, so one that throws does not make the same
    // change count again at the next input. OnChange comes last and finds the edit box up to date.
    rememberedIndex_ = ItemIndex();
    WriteFocusedNameOrMask();
    if (OnChange)
        OnChange();
}

void FileListBox::WriteFocusedNameOrMask() {
    if (fileEdit_ == nullptr)
        return;
    const int focused = ItemIndex();
    fileEdit_->SetText(focused >= 0 && Selected(focused) ? Item(focused) : mask_);
}

template <class Input> void FileListBox::RunUserInput(Input&& input) {
    GuardEvent([&] {
        // Drops notes left by changes made in code, such as a relisting, which would otherwise
        // pass for a click.
        selectionTouched_ = false;
        input();
        AfterUserInput();
    });
}

void FileListBox::AfterUserInput() {
    if (!selectionTouched_)
        return;
    // Cleared before the handlers, so that a second call, as after a double click, does not report
    // the same change twice.
    selectionTouched_ = false;
    if (OnClick)
        OnClick();
    // Moving from row 3 to row 5 raises OnClick and then ChangeStep; a Ctrl+click that then
    // deselects row 5 raises OnClick alone, since the focus stays at 5.
    if (ItemIndex() != rememberedIndex_)
        ChangeStep();
}

void FileListBox::mousePressEvent(QMouseEvent* event) {
    // Qt's double click may press again from inside; the double click then reports.
    if (inDoubleClick_) {
        QListView::mousePressEvent(event);
        return;
    }
    RunUserInput([&] { QListView::mousePressEvent(event); });
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event) {
    RunUserInput([&] { QListView::mouseReleaseEvent(event); });
}

void FileListBox::mouseMoveEvent(QMouseEvent* event) {
    RunUserInput([&] { QListView::mouseMoveEvent(event); });
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    RunUserInput([&] {
        // While this is set, a nested press goes straight to QListView; otherwise it would reset
        // selectionTouched_ and run the handlers inside Qt's double click code.
        inDoubleClick_ = true;
        QListView::mouseDoubleClickEvent(event);
        inDoubleClick_ = false;
        AfterUserInput(); // the selection must be settled before the double click acts on it
        // A double click on the empty space below the files opens nothing. The position is looked
        // up after the handlers above, so it is tested against the list as they left it.
        if (indexAt(event->position().toPoint()).isValid() && OnDblClick)
            OnDblClick();
    });
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    RunUserInput([&] { QListView::keyPressEvent(event); });
}

} // namespace kestrum
