#include "widgets/BrowserModels.h"

#include "widgets/QtText.h"

#include <QApplication>
#include <QStyle>

namespace kestrum {

namespace {
constexpr int kIndentPerLevel = 10;

bool IsRowOf(const QModelIndex& index, std::size_t size) {
    return index.isValid() && index.row() >= 0 && static_cast<std::size_t>(index.row()) < size;
}
} // namespace

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !IsRowOf(index, names_.size()))
        return {};
    return ToQt(names_[static_cast<std::size_t>(index.row())]);
}

void FileListModel::Reset(std::vector<std::string> names) {
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

int DirectoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant DirectoryListModel::data(const QModelIndex& index, int role) const {
    if (!IsRowOf(index, entries_.size()))
        return {};
    const DirectoryEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return ToQt(entry.name);
    case Qt::ToolTipRole:
        return ToQt(entry.path);
    case Qt::DecorationRole:
        return FolderIcon(entry.open);
    case DepthRole:
        return entry.depth;
    default:
        return {};
    }
}

const QIcon& DirectoryListModel::FolderIcon(bool open) const {
    QIcon& icon = open ? openIcon_ : closedIcon_;
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(open ? QStyle::SP_DirOpenIcon
                                                        : QStyle::SP_DirClosedIcon);
    return icon;
}

void DirectoryListModel::Reset(std::vector<DirectoryEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

QSize BrowserItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight_);
    return size;
}

void BrowserItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QVariant depth = index.data(DirectoryListModel::DepthRole);
    if (!depth.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem indented(option);
    indented.rect.adjust(depth.toInt() * kIndentPerLevel, 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
}

} // namespace kestrum
