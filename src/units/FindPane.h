#pragma once
// Find in the whole archive: a pane over the browser with a field whose words
// are searched in the archive index (platform/ArchiveIndex.h) as they are
// typed, and the patches found, one a row: path, version, mark and module
// types. Enter or a double click on a row hands its path to onOpenPatch (the
// window browses to it as a click would choose it) and closes the pane; Esc
// closes it. Opening it brings the index up to date with the folder browsed
// beside the window (ArchiveIndexing), with a progress bar and Stop; what is
// indexed already is searched meanwhile.
//
// The index is only a cache: when it cannot be opened or searched, the pane
// says why in its status line, and nothing else is touched.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace kestrum {

class ArchiveIndex;
class ArchiveIndexing;
class ProgressStrip;
struct IndexingSummary;

class FindPane : public QWidget {
public:
    // At most this many patches are listed for one search.
    static constexpr int kMostShown = 500;

    // Hidden until Open; the index lives in `indexFile`.
    FindPane(QWidget* parent, std::string indexFile);
    ~FindPane() override;

    // Shows the pane over `area` (a sibling it then follows in size), its
    // field focused, and indexes `root` with the folders indexed before.
    void Open(const std::string& root);
    void Close();
    // The pane lies over this widget of its parent and follows its geometry.
    void Cover(QWidget* area);

    // Searches the field's words now (typing does it too).
    void Search();
    // Opens the row chosen in the results (the first when none is): tells
    // onOpenPatch, then closes the pane. Nothing when there is no row.
    void OpenChosen();

    // Told with the path of the patch to browse to.
    std::function<void(const std::string& path)> onOpenPatch;

    bool Indexing() const;
    // Stops the indexing after the file in hand and waits for it (the window closes).
    void StopIndexing();

    // The path a row stands for.
    static std::string PathOfRow(const QTreeWidgetItem& row);

    QLineEdit* Field = nullptr;
    QToolButton* CloseButton = nullptr;
    QLabel* Status = nullptr;
    ProgressStrip* Progress = nullptr;
    QTreeWidget* Results = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The index for searches, on the window's thread; opened at the first
    // search. Null, with the reason in the status line, when it cannot be.
    ArchiveIndex* Index();
    void ShowFound(int found, bool more);
    void IndexingEnded(const IndexingSummary& summary);
    void FollowArea();

    std::string indexFile_;
    std::unique_ptr<ArchiveIndex> index_;
    std::unique_ptr<ArchiveIndexing> indexing_;
    QWidget* area_ = nullptr;
};

} // namespace kestrum
