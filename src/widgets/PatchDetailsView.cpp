#include "widgets/PatchDetailsView.h"

#include "widgets/Accessible.h"
#include "widgets/FocusFrame.h"
#include "widgets/PatchMap.h"
#include "widgets/QtText.h"

#include <QEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kestrum {

namespace {

// Patches kept: enough to go back and forth in a folder without reading again.
constexpr std::size_t kPatchesKept = 64;
// A file not read after this long is said to be read, so that what the
// details show never passes for the file chosen.
constexpr int kSlowReadingMs = 150;
// The text's share of the pane until the user moves the bar: the picture wants
// the room more than the text, which scrolls.
constexpr int kTextShare = 2;
constexpr int kMapShare = 3;

// The marks on a patch that needs converting and on a listed patch that is
// missing: dark text on amber, readable on light and dark backgrounds alike.
constexpr const char* kMarkStyle = "background-color:#f2b134; color:#000000;";

// The patches of a list shown by name: the rest are counted. (Which are
// missing is told of all that are looked for.)
constexpr std::size_t kMostListedShown = 100;
// Of the other paths of a sound, at most this many are named.
constexpr std::size_t kMostSameSoundShown = 10;

// What is shown of a text cut short: the text and an ellipsis.
QString Shown(const QString& text, bool cut) {
    return cut ? text + QChar(0x2026) : text;
}

QString Mark(const QString& text) {
    return QStringLiteral("<span style=\"%1\">&nbsp;%2&nbsp;</span>")
        .arg(QLatin1String(kMarkStyle), text.toHtmlEscaped());
}

QString Heading(const QString& text, const QString& colour) {
    return QStringLiteral("<p style=\"margin-top:6px; margin-bottom:2px; color:%1;\">%2</p>")
        .arg(colour, text.toHtmlEscaped());
}

QString FactsTable(const FileDetails& details, const QString& captionColour) {
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    for (const DetailsFact& fact : details.facts) {
        QString value = Shown(FromPatchText(fact.value), fact.cut).toHtmlEscaped();
        if (fact.caption == "Version" && details.needsConverting)
            value += QStringLiteral("<br>") + Mark(QLatin1String(kNeedsConvertingMark));
        html +=
            QStringLiteral("<tr><td style=\"color:%1; padding-right:8px;\">%2</td><td>%3</td></tr>")
                .arg(captionColour, QString::fromStdString(fact.caption).toHtmlEscaped(), value);
    }
    return html + QStringLiteral("</table>");
}

// A paragraph of its own for each patch: a text box lays out and wraps one
// long paragraph as a whole, which takes long for a list of long names.
QString ListedPatches(const FileDetails& details, const QString& quiet) {
    QString html = QStringLiteral("<div style=\"margin-top:6px;\">");
    const std::size_t shown = std::min(details.listed.size(), kMostListedShown);
    for (std::size_t i = 0; i < shown; ++i) {
        const ListedPatch& patch = details.listed[i];
        html += QStringLiteral("<p style=\"margin:0;\">") +
                Shown(ToQt(patch.name), patch.cut).toHtmlEscaped();
        if (patch.missing)
            html += QStringLiteral(" ") + Mark(QStringLiteral("missing"));
        if (patch.outside)
            html += QStringLiteral(" ") + Mark(QStringLiteral("outside the list's folder"));
        html += QStringLiteral("</p>");
    }
    html += QStringLiteral("</div>");
    const std::size_t more = details.listed.size() - shown + details.notLooked;
    if (more == 0)
        return html;
    QString rest = QStringLiteral("and %1 more").arg(more);
    if (details.notLooked == more)
        rest += QStringLiteral(", not looked for");
    else if (details.notLooked > 0)
        rest += QStringLiteral(", %1 of them not looked for").arg(details.notLooked);
    return html + QStringLiteral("<p style=\"color:%1;\">%2</p>").arg(quiet, rest);
}

// "Same sound as: PATH", a paragraph for each of the first few paths.
QString SameSoundAs(const FileDetails& details, const QString& quiet) {
    QString html = Heading(QStringLiteral("Same sound as:"), quiet);
    const std::size_t shown = std::min(details.sameSoundAs.size(), kMostSameSoundShown);
    for (std::size_t i = 0; i < shown; ++i)
        html += QStringLiteral("<p style=\"margin:0;\">%1</p>")
                    .arg(ToQt(details.sameSoundAs[i]).toHtmlEscaped());
    if (shown < details.sameSoundAs.size())
        html += QStringLiteral("<p style=\"margin:0; color:%1;\">and %2 more</p>")
                    .arg(quiet)
                    .arg(details.sameSoundAs.size() - shown);
    return html;
}

} // namespace

QString DetailsHtml(const FileDetails& details, const QPalette& palette) {
    const QString quiet = palette.color(QPalette::PlaceholderText).name();
    if (details.kind == FileDetails::Kind::Nothing)
        return QStringLiteral("<p style=\"color:%1;\">Choose a patch to see what it holds.</p>")
            .arg(quiet);
    QString html = QStringLiteral("<p style=\"margin-bottom:4px;\"><b>%1</b></p>")
                       .arg(ToQt(details.title).toHtmlEscaped());
    if (details.kind == FileDetails::Kind::Unreadable) {
        for (const std::string& remark : details.remarks)
            html += QStringLiteral("<p>%1</p>").arg(ToQt(remark).toHtmlEscaped());
        return html;
    }
    if (details.facts.empty() && details.needsConverting)
        html += QStringLiteral("<p>") + Mark(QLatin1String(kNeedsConvertingMark)) +
                QStringLiteral("</p>");
    html += FactsTable(details, quiet);
    if (details.kind == FileDetails::Kind::PatchList) {
        html += ListedPatches(details, quiet);
    }
    if (!details.sameSoundAs.empty())
        html += SameSoundAs(details, quiet);
    if (!details.notes.empty()) {
        html += Heading(QStringLiteral("Notes"), quiet);
        html += QStringLiteral("<div style=\"white-space:pre-wrap;\">%1</div>")
                    .arg(Shown(FromPatchText(details.notes), details.notesCut).toHtmlEscaped());
    }
    if (!details.remarks.empty()) {
        html += Heading(QStringLiteral("What could not be read"), quiet);
        for (const std::string& remark : details.remarks)
            html += QStringLiteral("<p style=\"margin:0;\">%1</p>")
                        .arg(FromPatchText(remark).toHtmlEscaped());
    }
    return html;
}

PatchDetailsView::PatchDetailsView(QWidget* parent)
    : QWidget(parent), splitter_(new QSplitter(Qt::Vertical, this)),
      text_(new QTextBrowser(splitter_)), map_(new PatchMap(splitter_)), cache_(kPatchesKept) {
    SetAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Details"));
    setAccessibleDescription(
        QStringLiteral("What the chosen file holds, and a picture of its patch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    splitter_->setChildrenCollapsible(true);
    splitter_->setStretchFactor(0, kTextShare);
    splitter_->setStretchFactor(1, kMapShare);
    splitter_->setSizes({kTextShare * 1000, kMapShare * 1000});
    splitter_->setAccessibleName(QStringLiteral("Details and map"));
    splitter_->setAccessibleDescription(
        QStringLiteral("The details of the chosen file over a picture of its patch"));
    // The first handle is never shown, but screen readers list it too.
    splitter_->handle(0)->setAccessibleName(QStringLiteral("Top of the details"));
    splitter_->handle(1)->setAccessibleName(QStringLiteral("Bar between details and map"));
    splitter_->handle(1)->setAccessibleDescription(
        QStringLiteral("Drag it to give the details or the map more room"));
    connect(splitter_, &QSplitter::splitterMoved, this,
            [this] { textHeight_ = splitter_->sizes().value(0); });
    text_->setOpenLinks(false);
    // The style shows no focus on a text pane; arrows scroll it once tabbed into.
    new FocusFrame(*text_);
    text_->setAccessibleName(QStringLiteral("Patch details"));
    text_->setAccessibleDescription(QStringLiteral(
        "What the chosen file holds: its version, voices, modules, cables and notes"));
    text_->verticalScrollBar()->setAccessibleName(QStringLiteral("Patch details up and down"));
    text_->horizontalScrollBar()->setAccessibleName(QStringLiteral("Patch details across"));
    map_->hide();
    slow_.setSingleShot(true);
    slow_.setInterval(kSlowReadingMs);
    connect(&slow_, &QTimer::timeout, this, [this] { ShowReading(); });
    read_.onDone = [this](Prepared prepared) {
        if (wanted_)
            StartReading(); // what was read is no longer wanted
        else
            Show(std::move(prepared));
    };
    if (parent != nullptr)
        parent->installEventFilter(this);
    Render();
}

PatchDetailsView::~PatchDetailsView() = default;

void PatchDetailsView::ShowFile(const std::string& path) {
    // No file: nothing to read, and a reading under way is not shown.
    if (path.empty() && !read_.Running()) {
        wanted_.reset();
        Show({});
        return;
    }
    wanted_ = path;
    if (noticeShown_)
        ShowReading();
    if (read_.Running())
        read_.RequestStop();
    else
        StartReading();
}

void PatchDetailsView::SetSameSoundLookup(SameSoundLookup lookup) {
    sameSound_ = lookup ? std::make_shared<const SameSoundLookup>(std::move(lookup)) : nullptr;
}

bool PatchDetailsView::Reading() const {
    return read_.Running() || wanted_.has_value();
}

void PatchDetailsView::StartReading() {
    readingPath_ = std::move(*wanted_);
    wanted_.reset();
    if (!slow_.isActive())
        slow_.start();
    read_.Start(
        [path = readingPath_, cache = &cache_,
         sameSound = sameSound_](AsyncTask<Prepared>::Control&) {
            if (path.empty())
                return Prepared{};
            Prepared prepared{ReadShownFile(path, *cache), nullptr};
            if (prepared.file.patch != nullptr)
                prepared.plan = PlanPatchMap(prepared.file.patch);
            if (sameSound && prepared.file.details.kind == FileDetails::Kind::Patch)
                prepared.file.details.sameSoundAs = (*sameSound)(path);
            return prepared;
        },
        AsyncTask<Prepared>::Thread::Pool);
}

void PatchDetailsView::Show(Prepared prepared) {
    slow_.stop();
    noticeShown_ = false;
    shown_ = std::move(prepared);
    map_->SetPlan(shown_.plan);
    map_->setVisible(shown_.plan != nullptr);
    ApplyTextHeight();
    Render();
}

void PatchDetailsView::ShowReading() {
    if (!Reading() || (wanted_ ? *wanted_ : readingPath_).empty())
        return;
    const std::string title = ShownTitle(wanted_ ? *wanted_ : readingPath_);
    noticeShown_ = true;
    shown_ = {};
    map_->SetPlan(nullptr);
    map_->hide();
    text_->setHtml(
        QStringLiteral(
            "<p style=\"margin-bottom:4px;\"><b>%1</b></p><p style=\"color:%2;\">Reading%3</p>")
            .arg(ToQt(title).toHtmlEscaped(), palette().color(QPalette::PlaceholderText).name(),
                 QChar(0x2026)));
}

void PatchDetailsView::SetTextHeight(std::optional<int> height) {
    textHeight_ = height;
    ApplyTextHeight();
}

void PatchDetailsView::ApplyTextHeight() {
    if (!textHeight_ || map_->isHidden())
        return;
    // The room of the two, less the bar between them.
    const int total = std::max(0, splitter_->height() - splitter_->handleWidth());
    const int text = std::clamp(*textHeight_, 0, total);
    splitter_->setSizes({text, total - text});
}

void PatchDetailsView::SetTop(int top) {
    top_ = top;
    FitParent();
}

void PatchDetailsView::FitParent() {
    const QWidget* parent = parentWidget();
    if (parent == nullptr)
        return;
    setGeometry(0, top_, parent->width(), std::max(0, parent->height() - top_));
}

bool PatchDetailsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        FitParent();
    return QWidget::eventFilter(watched, event);
}

void PatchDetailsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !noticeShown_)
        Render();
    QWidget::changeEvent(event);
}

void PatchDetailsView::Render() {
    text_->setHtml(DetailsHtml(shown_.file.details, palette()));
}

} // namespace kestrum
