#pragma once
// The directory list of the browser: "/", each directory on the path down to the
// directory shown, that directory, then its subdirectories sorted by name
// without regard to case. A click highlights an entry; a double click or Enter
// opens it.

#include <QListView>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

class DriveComboBox;
class FileListBox;
class DirectoryListModel;
class FolderWatch;

class DirectoryListBox : public QListView {
public:
    static constexpr int ItemHeight = 16;

    // Shows the process's current directory.
    explicit DirectoryListBox(QWidget* parent = nullptr);
    ~DirectoryListBox() override;

    // The full path of the directory shown as the system reports it: "/"-separated,
    // a trailing "/" only at "/".
    const std::string& Directory() const { return directory_; }

    // An empty text, or one naming the directory shown (compared exactly on a
    // case-sensitive volume, without regard to case on others), does nothing.
    // Otherwise: enters the directory (it becomes the process's current
    // directory; the drive selector follows), takes Directory anew from the
    // system, rebuilds the entries, sets the file list's directory, then raises
    // OnChange once. When the directory cannot be entered the IoError passes on
    // and nothing has changed, the current directory included.
    void SetDirectory(const std::string& directory);

    // The file list follows this list's directory.
    void SetFileList(FileListBox* fileList);

    int Count() const;
    std::string EntryPath(int index) const; // the directory an entry opens
    int ItemIndex() const;                  // the highlighted entry, -1 for none
    // Opens the entry at `index`, as a double click does.
    void OpenEntry(int index);

    void SetBounds(int left, int top, int width, int height) {
        setGeometry(left, top, width, height);
    }

    std::function<void()> OnChange;

    // Reads the subdirectories again, keeping the highlighted entry where it
    // still is. The directory is watched and read again this way soon after
    // another program changes it. When the directory shown has gone,
    // OnFolderGone runs.
    void Refresh();
    // While held, changes made to the directory wait (a run of ours rewriting
    // its files, which adds no subdirectory: listing a folder of thousands of
    // files each time would hold the window while the disk is busy); on
    // release it is refreshed when any came.
    void HoldWatch(bool held);
    std::function<void()> OnFolderGone;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class DriveComboBox;
    void SetDriveCombo(DriveComboBox* driveCombo);
    void Rebuild(std::vector<std::string> subdirectories);

    DirectoryListModel* model_;
    FolderWatch* watch_;
    std::string directory_;
    QPointer<FileListBox> fileList_;
    QPointer<DriveComboBox> driveCombo_;
};

} // namespace kestrum
