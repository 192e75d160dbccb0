#pragma once
// The filter selector: entries built from a filter text of description|mask
// pairs. Choosing an entry sets the file list's mask.

#include <QComboBox>
#include <QPointer>
#include <string>
#include <vector>

namespace kestrum {

class FileListBox;

class FilterComboBox : public QComboBox {
public:
    explicit FilterComboBox(QWidget* parent = nullptr);

    // "Patch files (*.pch)|*.pch|All files|*.*": the first entry is chosen; the
    // file list is not touched.
    void SetFilter(const std::string& filter);
    const std::string& Filter() const { return filter_; }

    void SetFileList(FileListBox* fileList);

    int ItemIndex() const { return currentIndex(); }
    // The mask of the chosen entry, empty when there is none.
    std::string Mask() const;
    // The first entry whose mask matches the file name `name`, or -1.
    int EntryListing(const std::string& name) const;

    // Chooses an entry as the user does: the file list's mask follows.
    void ChooseEntry(int index);

    void SetBounds(int left, int top, int width, int height) {
        setGeometry(left, top, width, height);
    }

private:
    std::string filter_;
    std::vector<std::string> masks_;
    QPointer<FileListBox> fileList_;
};

} // namespace kestrum
