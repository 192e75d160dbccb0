/*
 * Turns file names and folder entries into rows for item views, and sizes, paints and explains
 * those rows. Reset swaps a model's whole content; afterwards the view asks data() for one row and
 * one role at a time. The delegate knows the models only through roles, so a model that answers
 * nothing for DepthRole simply gets rows without indentation. Painting and the test for a cut-off
 * name use the same indentation and style options, so that the tooltip agrees with what was drawn.
 */
#include "widgets/BrowserModels.h"

#include "widgets/FileDrop.h"
#include "widgets/PatchDetails.h"
#include "widgets/PatchMarks.h"
#include "widgets/QtText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace kestrum {

namespace {
constexpr int kIndentPerLevel = 10;

// Guards access to the vectors by row: an index kept from before a Reset may lie past the new end.
// With 3 names, rows 0 to 2 pass; with none, no row does.
bool IsRowOf(const QModelIndex& index, std::size_t size) {
    return index.isValid() && index.row() >= 0 && static_cast<std::size_t>(index.row()) < size;
}
} // namespace

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!IsRowOf(index, names_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return ToQt(names_[static_cast<std::size_t>(index.row())]);
    if (marks_ != nullptr)
        return MarkData(index.row(), role);
    return {};
}

QVariant FileListModel::MarkData(int row, int role) const {
    // The role is tested first, so the marks are not consulted for the fonts, colours and other
    // roles a view asks for.
    if (role != Qt::DecorationRole && role != Qt::ToolTipRole &&
        role != Qt::AccessibleDescriptionRole)
        return {};
    if (!marks_->NeedsConverting(row))
        return {};
    if (role == Qt::DecorationRole)
        return PatchMarks::Icon();
    // The tooltip and the screen reader's description share this text. The constant must hold at
    // least one character, because mark[0] is written without a check.
    QString mark = QString::fromLatin1(kNeedsConvertingMark);
    mark[0] = mark[0].toUpper();
    return mark;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Without a path function there is no file to offer, so the rows cannot be dragged.
    if (IsRowOf(index, names_.size()) && pathOf_)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList FileListModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<std::string> paths;
    for (const QModelIndex& index : indexes) {
        if (IsRowOf(index, names_.size()) && pathOf_)
            paths.push_back(pathOf_(index.row()));
    }
    // The caller owns the returned object. With null, the view starts no drag.
    return paths.empty() ? nullptr : FileUrlsData(paths);
}

Qt::DropActions FileListModel::supportedDragActions() const {
    // After a move the view would try to remove the dragged rows, so that action is not offered.
    return Qt::CopyAction | Qt::LinkAction;
}

void FileListModel::Reset(std::vector<std::string> names) {
    // The reset makes views drop their selection and current row; a caller that wants them kept
    // must restore them afterwards.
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
    case Qt::DecorationRole:
        return FolderIcon(entry.open);
    case DepthRole:
        return entry.depth;
    default:
        return {};
    }
}

const QIcon& DirectoryListModel::FolderIcon(bool open) const {
    // Each of the two icons is fetched at its first use and kept for later rows.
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
    // The designed height, or what a line of the font needs when it is larger.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // With a designed height of 16, a font of 19 gives 19 and a font of 13 gives 16.
    size.setHeight(std::max(rowHeight_, option.fontMetrics.height()));
    return size;
}

QStyleOptionViewItem BrowserItemDelegate::Indented(const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves: depth 3 takes 30 pixels from the row's room and leaves its right
    // end in place.
    const QVariant depth = index.data(DirectoryListModel::DepthRole);
    if (depth.isValid())
        indented.rect.adjust(depth.toInt() * kIndentPerLevel, 0, 0, 0);
    return indented;
}

void BrowserItemDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base call above sets HasDecoration from the model's icon, so it must come first. Rows
    // without an icon keep the usual layout.
    if (!iconsRight_ || !option->features.testFlag(QStyleOptionViewItem::HasDecoration))
        return;
    option->decorationPosition = QStyleOptionViewItem::Right;
    option->decorationAlignment = Qt::AlignRight | Qt::AlignVCenter;
    // Four fifths of the smaller height, but at least 8: row 20 and font 16 give 12, while font 9
    // would give 7 and is raised to 8.
    const int side =
        std::max(8, std::min(option->rect.height(), option->fontMetrics.height()) * 4 / 5);
    option->decorationSize = QSize(side, side);
    // A row wider than the column (long names, large fonts) keeps its icon at
    // the column's edge, where it is seen, and its name ends before it.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option->widget)) {
        // A row that starts at or beyond the edge is left alone, since cutting it there would
        // leave it no width.
        const int edge = view->viewport()->rect().right();
        if (option->rect.right() > edge && option->rect.left() < edge)
            option->rect.setRight(edge);
    }
}

void BrowserItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The base paint calls initStyleOption in turn, so the icon is placed within the indented row.
    QStyledItemDelegate::paint(painter, Indented(option, index), index);
}

bool BrowserItemDelegate::IsElided(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The same order as in painting: the cut at the column's edge depends on the indented
    // rectangle.
    QStyleOptionViewItem item = Indented(option, index);
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    // The style keeps this margin on either side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // The margin counts on both sides: in a text area of 100 with margin 3, a name of 95 exceeds
    // the 94 left and is cut off.
    return item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
}

bool BrowserItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStringList lines;
    if (index.isValid() && IsElided(option, index))
        lines << index.data(Qt::DisplayRole).toString();
    if (index.isValid() && !index.data(Qt::ToolTipRole).toString().isEmpty())
        lines << index.data(Qt::ToolTipRole).toString();
    // The tip belongs to the row's rectangle and goes when the pointer leaves it. With nothing to
    // say, a tip left from another row is hidden.
    if (!lines.isEmpty())
        QToolTip::showText(event->globalPos(), lines.join(QLatin1Char('\n')), view->viewport(),
                           option.rect);
    else
        QToolTip::hideText();
    return true;
}

} // namespace kestrum
