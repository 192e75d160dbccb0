#pragma once
// The file list of the browser: the plain files of one directory that match a
// mask, sorted by name without regard to case, with extended selection. The
// chosen file's name goes into a file-name box. A patch that needs converting
// is marked (PatchMarks). The chosen files can be dragged out, as file URLs.
//
// Order of notifications: every change of the selection by mouse or keyboard
// first raises OnClick; then, when the focused item is another than the one the
// last change step saw, the change step runs: it remembers the focused index,
// writes the focused item's name (or, when it is not selected, the mask) into
// the file-name box and raises OnChange. An exception from a handler stops the
// sequence there and passes on to whoever caused it.

#include <QListView>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

class EditBox;
class FileListModel;
class FolderWatch;
class PatchMarks;

class FileListBox : public QListView {
public:
    static constexpr int ItemHeight = 13;

    // Lists the process's current directory under "*.pch".
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    int Count() const;
    const std::string& Item(int index) const; // the bare name
    int SelCount() const;
    bool Selected(int index) const;
    int ItemIndex() const; // the focused item, -1 for none

    // The directory joined with the focused item's name when that item is
    // selected; otherwise empty.
    std::string FileName() const;

    // Setting another directory (compared as the volume compares names) lists it;
    // it becomes the process's current directory. On failure nothing changes and
    // the IoError passes on.
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& directory);

    // Setting another mask lists the directory again. On failure the old items
    // stay, and the new mask is in force for the next listing.
    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& mask);

    // Connects the file-name box: lists, then writes the focused name or the mask.
    void SetFileEdit(EditBox* edit);

    // Lists the directory again (files may have come and gone), keeping the
    // chosen files, the focused one and the scroll position where they still
    // are. A change of the focused file runs the change step, as a click does.
    // The directory is watched and listed again this way soon after another
    // program changes it. When the directory itself has gone, OnFolderGone
    // runs (without it the list is emptied).
    void Relist();
    // While held, changes made to the directory wait (a run of ours writing
    // into it); on release it is listed again when any came.
    void HoldWatch(bool held);
    std::function<void()> OnFolderGone;

    // The marks on patches that need converting; renewed by every listing,
    // and to be renewed after a conversion.
    PatchMarks& Marks() const { return *marks_; }

    // Chooses the item `name` as a click on it does, with the same
    // notifications, and scrolls it into view. Returns false, changing
    // nothing, when no item has that name.
    bool ChooseItem(const std::string& name);
    // Makes the item `name` the one chosen, focused and in view, without the
    // notifications of a click: the window that calls it already shows that
    // file. A name that is not listed (or empty) leaves no item chosen.
    void ShowChosen(const std::string& name);

    void SetBounds(int left, int top, int width, int height) {
        setGeometry(left, top, width, height);
    }

    std::function<void()> OnChange;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

    // Used by the directory list, which must know that the listing will succeed
    // before it changes anything. ReadListing enters the directory and reads it
    // (on failure the current directory is put back and the IoError passes on);
    // ApplyListing then shows it and runs the change step.
    struct Listing {
        std::string directory; // as the system reports it after entering
        std::vector<std::string> names;
    };
    Listing ReadListing(const std::string& directory) const;
    void ApplyListing(Listing listing);
    // Whether `directory` names the listed directory (compared as its volume compares names).
    bool ShowsDirectory(const std::string& directory) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void List();
    void ListAtStart();
    void ListKeepingTheChoice(Listing listing);
    void RelistQuietly();
    void ChangeStep();
    void WriteFocusedNameOrMask();
    template <class Input> void RunUserInput(Input&& input);
    void AfterUserInput();

    FileListModel* model_;
    PatchMarks* marks_;
    FolderWatch* watch_;
    std::string directory_;
    std::string mask_ = "*.pch";
    QPointer<EditBox> fileEdit_;
    int rememberedIndex_ = -1;
    bool selectionTouched_ = false;
    bool inDoubleClick_ = false;
};

} // namespace kestrum
