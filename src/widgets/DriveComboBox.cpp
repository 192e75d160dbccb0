/*
 * Keeps the selector's entries level with the drives the system reports and moves a directory list
 * between them. A user's choice goes through ChooseDrive to the list's SetDirectory; the list
 * reports its move through FollowDirectory, which rereads the drives, stores the directory under
 * its drive's root and shows that drive. ReadDrives leaves the choice of entry to ShowDriveOf,
 * which its callers run after it.
 */
#include "widgets/DriveComboBox.h"

#include "platform/CurrentDirectory.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/FocusFrame.h"
#include "widgets/QtText.h"

namespace kestrum {

namespace {

std::string Caption(const kestrum::Drive& drive) {
    return drive.label.empty() ? drive.root : drive.root + "  [" + drive.label + "]";
}

bool SameDrives(const std::vector<kestrum::Drive>& a, const std::vector<kestrum::Drive>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].root != b[i].root || a[i].label != b[i].label)
            return false;
    }
    return true;
}

} // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setAccessibleName(QStringLiteral("Drive"));
    // The style marks a focused box too faintly to see, if at all: lined as the lists are.
    new FocusFrame(*this);
    setAccessibleDescription(QStringLiteral("The drive whose directories are listed"));
    ReadDrives();
    ShowDriveOf(CurrentDirectoryOrRoot());
    // Qt raises activated for a user's choice but not for setCurrentIndex, so ShowDriveOf can move
    // the selection without starting another directory change.
    connect(this, &QComboBox::activated, this, [this](int index) {
        GuardEvent([&] {
            if (index >= 0 && static_cast<std::size_t>(index) < drives_.size())
                ChooseDrive(drives_[static_cast<std::size_t>(index)].root);
        });
    });
}

DriveComboBox::~DriveComboBox() = default;

void DriveComboBox::SetDirList(DirectoryListBox* dirList) {
    // The list being left drops its link first, or it would go on moving this selector.
    if (dirList_ != nullptr)
        dirList_->SetDriveCombo(nullptr);
    dirList_ = dirList;
    if (dirList_ == nullptr)
        return;
    dirList_->SetDriveCombo(this);
    FollowDirectory(dirList_->Directory());
}

void DriveComboBox::ChooseDrive(const std::string& root) {
    if (root == drive_) {
        ShowDriveOf(drive_); // puts the shown entry back after a choice of the same drive
        return;
    }
    if (dirList_ == nullptr) {
        ShowDriveOf(root);
        return;
    }
    const auto last = lastDirectory_.find(root);
    const std::string target = last != lastDirectory_.end() ? last->second : root;
    try {
        dirList_->SetDirectory(target);
    } catch (...) {
        // Qt already shows the entry picked, so after a failure the selector goes back to the
        // drive the list is still on.
        ShowDriveOf(dirList_->Directory());
        throw;
    }
    ShowDriveOf(dirList_->Directory());
}

void DriveComboBox::FollowDirectory(const std::string& directory) {
    // Media come and go while the program runs.
    ReadDrives();
    const int index = DriveOf(directory, drives_);
    if (index >= 0)
        lastDirectory_[drives_[static_cast<std::size_t>(index)].root] = directory;
    ShowDriveOf(directory);
}

void DriveComboBox::showPopup() {
    GuardEvent([&] {
        ReadDrives();
        ShowDriveOf(dirList_ != nullptr ? dirList_->Directory() : drive_);
        QComboBox::showPopup();
    });
}

void DriveComboBox::ReadDrives() {
    std::vector<kestrum::Drive> drives = DriveSource::Current().ReadDrives();
    // Refilling loses the current entry, so an unchanged set of drives is left alone. The
    // comparison counts order and labels as well as roots.
    if (SameDrives(drives, drives_))
        return;
    drives_ = std::move(drives);
    clear();
    for (const kestrum::Drive& drive : drives_)
        addItem(ToQt(Caption(drive)));
}

void DriveComboBox::ShowDriveOf(const std::string& directory) {
    // When no drive holds the directory, drive_ and the shown entry stay as they were.
    const int index = DriveOf(directory, drives_);
    if (index < 0)
        return;
    drive_ = drives_[static_cast<std::size_t>(index)].root;
    setCurrentIndex(index);
}

} // namespace kestrum
