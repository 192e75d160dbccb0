/*
 * Splits a filter text into captions, shown in the box, and masks, kept in masks_ under the same
 * index. A user's pick goes through ChooseEntry, which hands that entry's mask to the connected
 * file list; Mask and EntryListing only read masks_. Filling the box anew touches no file list.
 */
#include "widgets/FilterComboBox.h"

#include "platform/DirectoryScan.h"
#include "widgets/ErrorReport.h"
#include "widgets/FileListBox.h"
#include "widgets/FocusFrame.h"
#include "widgets/QtText.h"

namespace kestrum {

FilterComboBox::FilterComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setAccessibleName(QStringLiteral("File type"));
    // The style marks a focused box too faintly to see, if at all: lined as the lists are.
    new FocusFrame(*this);
    setAccessibleDescription(QStringLiteral("Which files the file list shows"));
    // Qt raises activated for a user's pick alone, so the setCurrentIndex calls in SetFilter and
    // ChooseEntry do not come back here.
    connect(this, &QComboBox::activated, this,
            [this](int index) { GuardEvent([&] { ChooseEntry(index); }); });
}

void FilterComboBox::SetFilter(const std::string& filter) {
    filter_ = filter;
    masks_.clear();
    clear();
    // Description and mask alternate; a description without its mask is left out.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Steps over whole pairs: "A|*.a|B" gives three parts, so i = 0 adds A with *.a, and i = 2
    // fails the test because B has no mask. An empty text gives one part and no entry.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        addItem(ToQt(parts[i]));
        masks_.push_back(parts[i + 1]);
    }
    setCurrentIndex(masks_.empty() ? -1 : 0);
}

void FilterComboBox::SetFileList(FileListBox* fileList) {
    fileList_ = fileList;
}

std::string FilterComboBox::Mask() const {
    const int index = currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < masks_.size()
               ? masks_[static_cast<std::size_t>(index)]
               : std::string();
}

int FilterComboBox::EntryListing(const std::string& name) const {
    for (std::size_t i = 0; i < masks_.size(); ++i) {
        if (MatchesMask(name, masks_[i]))
            return static_cast<int>(i);
    }
    return -1;
}

void FilterComboBox::ChooseEntry(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= masks_.size())
        return;
    setCurrentIndex(index);
    if (fileList_ != nullptr)
        fileList_->SetMask(masks_[static_cast<std::size_t>(index)]);
}

} // namespace kestrum
