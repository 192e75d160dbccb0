/*
 * Searches the archive's index at each change of the text, while a separate run refreshes that
 * index. Open lays the pane over its area, searches what the index already holds and then starts
 * the refresh, whose end searches again. A search parses the text, opens the index at first need
 * and makes a row of each patch found, with the path's own bytes in it. Enter or a double click
 * closes the pane and hands those bytes to onOpenPatch. An empty indexFile_ leaves both searching
 * and indexing off.
 */
#include "units/FindPane.h"

#include "core/PatchQuery.h"
#include "glyphs/stop.xpm"
#include "platform/ArchiveIndex.h"
#include "support/Error.h"
#include "units/ArchiveIndexing.h"
#include "widgets/Accessible.h"
#include "widgets/ErrorReport.h"
#include "widgets/PatchDetails.h"
#include "widgets/ProgressStrip.h"
#include "widgets/QtText.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrum {

namespace {

// The order is that of the header labels set in the constructor, so a column added or moved here
// must be added or moved there.
enum Column { PathColumn, VersionColumn, MarkColumn, ModulesColumn };

constexpr int kPathRole = Qt::UserRole;

const char* const kInvitation =
    "Type words of a patch's name, notes, labels or module types; narrow with module:NAME, "
    "version:2.00, needs:yes, voices:>4 or path:WORD.";

const char* const kNoPlace =
    "The archive cannot be indexed: there is no home folder, and XDG_CACHE_HOME names no folder.";

// Turns the space-separated names into a list for reading: "A B" becomes "A, B". Skipping empty
// parts keeps doubled or trailing spaces from leaving stray commas.
QString ModuleList(const std::string& names) {
    return ToQt(names).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QStringLiteral(", "));
}

QTreeWidgetItem* Row(const IndexedPatch& patch) {
    auto* row = new QTreeWidgetItem;
    row->setText(PathColumn, ToQt(patch.path));
    row->setToolTip(PathColumn, ToQt(patch.path));
    // Keeps the path's bytes beside its text, because a file name need not be valid UTF-8 and the
    // shown text might not turn back into the same name. PathOfRow reads them when the row is
    // opened.
    row->setData(PathColumn, kPathRole,
                 QByteArray(patch.path.data(), static_cast<qsizetype>(patch.path.size())));
    // Such a row ends here, without version or modules; its mark says so and the reason is in the
    // mark's tool tip.
    if (patch.unreadable) {
        row->setText(MarkColumn, QStringLiteral("cannot be read"));
        row->setToolTip(MarkColumn, ToQt(*patch.unreadable));
        return row;
    }
    if (patch.version)
        row->setText(VersionColumn, FromPatchText(*patch.version));
    if (patch.needsConverting)
        row->setText(MarkColumn, QLatin1String(kNeedsConvertingMark));
    row->setText(ModulesColumn, ModuleList(patch.moduleNames));
    return row;
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

FindPane::FindPane(QWidget* parent, std::string indexFile)
    : QWidget(parent), indexFile_(std::move(indexFile)) {
    setAutoFillBackground(true);
    SetAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Find in the archive"));
    setAccessibleDescription(QStringLiteral(
        "Searches every indexed patch as you type; Enter browses to the patch chosen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Find in the archive:"), this);
    Field = new QLineEdit(this);
    Field->setClearButtonEnabled(true);
    Field->setPlaceholderText(QStringLiteral("words, module:NAME, voices:>4 ..."));
    Field->setAccessibleName(QStringLiteral("Find in the archive"));
    label->setBuddy(Field);
    CloseButton = new QToolButton(this);
    CloseButton->setText(QStringLiteral("Close"));
    CloseButton->setToolTip(QStringLiteral("Close the find pane (Esc)"));
    top->addWidget(label);
    top->addWidget(Field, 1);
    top->addWidget(CloseButton);
    layout->addLayout(top);

    Status = new QLabel(QString::fromLatin1(kInvitation), this);
    Status->setWordWrap(true);
    // Status also shows messages about what the user typed, and plain text keeps a "<" in them
    // from being taken for markup.
    Status->setTextFormat(Qt::PlainText);
    layout->addWidget(Status);

    Progress = new ProgressStrip(this);
    Progress->SetStopGlyph(QPixmap(stop_xpm));
    Progress->setAccessibleName(QStringLiteral("Indexing the archive"));
    Progress->setMinimumHeight(Progress->NeededHeight());
    layout->addWidget(Progress);

    Results = new QTreeWidget(this);
    Results->setRootIsDecorated(false);
    Results->setUniformRowHeights(true);
    Results->setAllColumnsShowFocus(true);
    Results->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Version"),
                              QStringLiteral("Mark"), QStringLiteral("Modules")});
    Results->setAccessibleName(QStringLiteral("Patches found"));
    // The path and the modules share what the version and the mark leave.
    QHeaderView* header = Results->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(VersionColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(MarkColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ModulesColumn, QHeaderView::Stretch);
    layout->addWidget(Results, 1);

    // Made after Progress, which it is given by reference.
    indexing_ = std::make_unique<ArchiveIndexing>(*Progress, indexFile_);
    indexing_->onEnded = [this](const IndexingSummary& summary) { IndexingEnded(summary); };

    connect(Field, &QLineEdit::textChanged, this, [this] { GuardEvent([this] { Search(); }); });
    connect(Results, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardEvent([this] { OpenChosen(); }); });
    connect(CloseButton, &QToolButton::clicked, this, [this] { Close(); });
    // The filter sees the keys before the field and the list do, so Esc, Enter and Down can be
    // taken from them.
    Field->installEventFilter(this);
    Results->installEventFilter(this);
    // Stays hidden until Open; otherwise it would appear together with its parent.
    hide();
}

FindPane::~FindPane() = default;

void FindPane::Open(const std::string& root) {
    FollowArea();
    show();
    raise();
    Field->setFocus();
    Field->selectAll();
    // Searches before indexing starts, so that patches indexed earlier are listed at once. It also
    // comes before the message below, because an empty field makes Search write the invitation
    // into Status.
    Search();
    if (indexFile_.empty())
        Status->setText(QString::fromLatin1(kNoPlace));
    else
        indexing_->Start(root);
}

void FindPane::Close() {
    // Asked before hiding, because hiding a widget takes the focus away from what is inside it.
    // The parent gets the focus only if the pane had it.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus && parentWidget() != nullptr)
        parentWidget()->setFocus();
}

void FindPane::Cover(QWidget* area) {
    area_ = area;
    area_->installEventFilter(this);
    FollowArea();
}

void FindPane::FollowArea() {
    // An area's geometry is in its parent's coordinates, so it fits only while the pane and the
    // area share a parent.
    if (area_ != nullptr)
        setGeometry(area_->geometry());
}

bool FindPane::Indexing() const {
    return indexing_->Running();
}

void FindPane::StopIndexing() {
    indexing_->StopAndWait();
}

std::string FindPane::PathOfRow(const QTreeWidgetItem& row) {
    const QByteArray bytes = row.data(PathColumn, kPathRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Returns null once the reason is in Status, so a caller has only to give up. A failed opening
// leaves index_ empty, and the next search tries again.
ArchiveIndex* FindPane::Index() {
    if (indexFile_.empty()) {
        Status->setText(QString::fromLatin1(kNoPlace));
        return nullptr;
    }
    if (!index_) {
        try {
            index_ = std::make_unique<ArchiveIndex>(indexFile_);
        } catch (const Error& error) {
            Status->setText(QStringLiteral("The archive index cannot be opened: ") +
                            ToQt(error.what()));
        }
    }
    return index_.get();
}

void FindPane::Search() {
    // Cleared before anything can return early, so that an empty text or a mistake in the query
    // never stands above the rows of an earlier search.
    Results->clear();
    const std::string text = Field->text().trimmed().toStdString();
    if (text.empty()) {
        Status->setText(QString::fromLatin1(kInvitation));
        return;
    }
    PatchQuery query;
    try {
        // A half-typed query is common when searching as the user types, so its mistake goes to
        // the status line and the typing goes on.
        query = ParsePatchQuery(std::string_view(text));
    } catch (const QueryError& error) {
        Status->setText(ToQt(error.what()));
        return;
    }
    ArchiveIndex* index = Index();
    if (index == nullptr)
        return;
    std::vector<IndexedPatch> found;
    try {
        // One more than can be shown is asked for, just to learn whether there are more. With a
        // limit of 100, 101 found means "the first 100", and the last is dropped; exactly 100 is
        // the full count.
        found = index->Find(query, static_cast<std::size_t>(kMostShown) + 1);
    } catch (const Error& error) {
        Status->setText(QStringLiteral("The archive index cannot be searched: ") +
                        ToQt(error.what()));
        return;
    }
    const bool more = found.size() > static_cast<std::size_t>(kMostShown);
    if (more)
        found.pop_back();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(found.size()));
    for (const IndexedPatch& patch : found)
        rows.append(Row(patch));
    Results->addTopLevelItems(rows);
    ShowFound(static_cast<int>(found.size()), more);
}

void FindPane::ShowFound(int found, bool more) {
    if (found == 0)
        Status->setText(QStringLiteral("No patch found."));
    else if (more)
        Status->setText(QStringLiteral("The first %1 patches found.").arg(found));
    else
        Status->setText(found == 1 ? QStringLiteral("1 patch found.")
                                   : QStringLiteral("%1 patches found.").arg(found));
    // NoUpdate makes the first row current without selecting it: Enter in the field has a row to
    // open, yet nothing looks chosen.
    if (found > 0 && Results->currentItem() == nullptr)
        Results->setCurrentItem(Results->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
}

void FindPane::OpenChosen() {
    QTreeWidgetItem* row = Results->currentItem();
    // With no current row the first one is opened; with no rows at all Enter does nothing.
    if (row == nullptr)
        row = Results->topLevelItem(0);
    if (row == nullptr)
        return;
    // The path is copied out of the row first. The pane then closes before the handler runs, so a
    // focus the handler sets is not followed by the one Close gives to the parent.
    const std::string path = PathOfRow(*row);
    Close();
    if (onOpenPatch)
        onOpenPatch(path);
}

// A closed pane is left alone, since Open searches anyway.
void FindPane::IndexingEnded(const IndexingSummary& summary) {
    (void)summary;
    // What the refresh brought in is found now too.
    if (isVisible())
        Search();
}

bool FindPane::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the area handle its own resize or move as well.
    if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        FollowArea();
        return false;
    }
    if (event->type() != QEvent::KeyPress || (watched != Field && watched != Results))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        Close();
        // Returning true ends the key here, so that Esc closes the pane and does nothing further
        // in the field, the list or the window around them.
        return true;
    }
    if (IsEnter(key->key())) {
        GuardEvent([this] { OpenChosen(); });
        return true;
    }
    if (watched == Field && key->key() == Qt::Key_Down && Results->topLevelItemCount() > 0) {
        Results->setFocus();
        // Setting the current row again, this time without NoUpdate, selects it. The first Down
        // thus lands on the row already current, not on the one below it.
        Results->setCurrentItem(Results->currentItem() ? Results->currentItem()
                                                       : Results->topLevelItem(0));
        return true;
    }
    return false;
}

} // namespace kestrum
