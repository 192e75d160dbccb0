#pragma once
// The models and drawing shared by the browser's lists. Names stay 8-bit
// strings; only the rows on screen are turned into Qt text.

#include <QAbstractListModel>
#include <QIcon>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

class PatchMarks;

// A list of names, replaced whole after each listing. With marks, a patch that
// needs converting has the mark as its icon, and says so in its tooltip and
// to screen readers.
class FileListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<std::string>& Names() const { return names_; }
    void Reset(std::vector<std::string> names);
    void SetMarks(PatchMarks* marks) { marks_ = marks; }

    // Rows dragged out are offered as the URLs of their files, at the paths
    // that `pathOf` gives for a row; never as a move.
    void SetPathOf(std::function<std::string(int row)> pathOf) { pathOf_ = std::move(pathOf); }
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    QVariant MarkData(int row, int role) const;

    std::vector<std::string> names_;
    PatchMarks* marks_ = nullptr;
    std::function<std::string(int row)> pathOf_;
};

struct DirectoryEntry {
    std::string name; // as shown: "/" for the root, else the last part of the path
    std::string path; // the directory the entry opens
    int depth;        // indentation level; the root is 0
    bool open;        // on the path down to the directory shown (drawn as an open folder)
};

class DirectoryListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<DirectoryEntry>& Entries() const { return entries_; }
    void Reset(std::vector<DirectoryEntry> entries);

    static constexpr int DepthRole = Qt::UserRole + 1;

private:
    const QIcon& FolderIcon(bool open) const;

    std::vector<DirectoryEntry> entries_;
    // Asking the style for an icon costs more than drawing a row; ask once.
    mutable QIcon openIcon_;
    mutable QIcon closedIcon_;
};

// Rows of one height, the designed one or a line of the font when that is
// taller, indented by the model's DepthRole when it has one.
// A row whose name is cut off at the column's edge shows the whole name as its
// tooltip, followed by the row's own tooltip when it has one.
class BrowserItemDelegate : public QStyledItemDelegate {
public:
    BrowserItemDelegate(int rowHeight, QObject* parent, bool iconsRight = false)
        : QStyledItemDelegate(parent), rowHeight_(rowHeight), iconsRight_(iconsRight) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the row's name is wider than the room the row has for it.
    bool IsElided(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    // A row's icon stands at its right end when `iconsRight`: there a mark
    // that only some rows have leaves the names in line; never beyond the
    // column's visible edge.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QStyleOptionViewItem Indented(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const;

    int rowHeight_;
    bool iconsRight_;
};

} // namespace kestrum
