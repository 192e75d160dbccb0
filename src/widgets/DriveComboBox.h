#pragma once
// The drive selector: "/", the home folder and the mount points of the disks,
// media and network shares a user browses, each shown by its path (and volume
// label). It shows the drive of the
// directory list's directory. Choosing another drive takes the directory list
// back to the directory last shown on that drive during this run, or to the
// drive's root the first time.

#include "platform/MountTable.h"

#include <QComboBox>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

namespace kestrum {

class DirectoryListBox;

class DriveComboBox : public QComboBox {
public:
    // Shows the drive of the process's current directory.
    explicit DriveComboBox(QWidget* parent = nullptr);
    ~DriveComboBox() override;

    void SetDirList(DirectoryListBox* dirList);

    // The root of the drive shown.
    const std::string& Drive() const { return drive_; }

    // Chooses a drive as the user does; an IoError of the directory list passes on,
    // and the selector shows the directory list's drive again.
    void ChooseDrive(const std::string& root);

    // Called by the directory list whenever it has moved: follows it, with no
    // further effect, and remembers the directory for its drive.
    void FollowDirectory(const std::string& directory);

    void SetBounds(int left, int top, int width, int height) {
        setGeometry(left, top, width, height);
    }

    // Reads the drives again first: media come and go while the program runs.
    void showPopup() override;

private:
    void ReadDrives();
    void ShowDriveOf(const std::string& directory);

    QPointer<DirectoryListBox> dirList_;
    std::vector<kestrum::Drive> drives_;
    std::string drive_;
    std::map<std::string, std::string> lastDirectory_;
};

} // namespace kestrum
