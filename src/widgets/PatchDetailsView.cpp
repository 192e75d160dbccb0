#include "widgets/PatchDetailsView.h"

#include "widgets/Accessible.h"
#include "widgets/PatchMap.h"
#include "widgets/QtText.h"

#include <QEvent>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kestrum {

namespace {

// Patches kept: enough to go back and forth in a folder without reading again.
constexpr std::size_t kPatchesKept = 64;

// The marks on a patch that needs converting and on a listed patch that is
// missing: dark text on amber, readable on light and dark backgrounds alike.
constexpr const char* kMarkStyle = "background-color:#f2b134; color:#000000;";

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
        QString value = FromPatchText(fact.value).toHtmlEscaped();
        if (fact.caption == "Version" && details.needsConverting)
            value += QStringLiteral("<br>") + Mark(QLatin1String(kNeedsConvertingMark));
        html +=
            QStringLiteral("<tr><td style=\"color:%1; padding-right:8px;\">%2</td><td>%3</td></tr>")
                .arg(captionColour, QString::fromStdString(fact.caption).toHtmlEscaped(), value);
    }
    return html + QStringLiteral("</table>");
}

QString ListedPatches(const FileDetails& details) {
    QString html = QStringLiteral("<p style=\"margin-top:6px;\">");
    for (const ListedPatch& patch : details.listed) {
        html += ToQt(patch.name).toHtmlEscaped();
        if (patch.missing)
            html += QStringLiteral(" ") + Mark(QStringLiteral("missing"));
        if (patch.outside)
            html += QStringLiteral(" ") + Mark(QStringLiteral("outside the list's folder"));
        html += QStringLiteral("<br>");
    }
    return html + QStringLiteral("</p>");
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
        html += ListedPatches(details);
        if (details.notLooked > 0)
            html += QStringLiteral("<p style=\"color:%1;\">and %2 more, not looked for</p>")
                        .arg(quiet)
                        .arg(details.notLooked);
    }
    if (!details.notes.empty()) {
        html += Heading(QStringLiteral("Notes"), quiet);
        html += QStringLiteral("<div style=\"white-space:pre-wrap;\">%1</div>")
                    .arg(FromPatchText(details.notes).toHtmlEscaped());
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
    // The picture wants the room more than the text, which scrolls.
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 3);
    splitter_->setSizes({2000, 3000});
    text_->setOpenLinks(false);
    text_->setAccessibleName(QStringLiteral("Patch details"));
    text_->setAccessibleDescription(QStringLiteral(
        "What the chosen file holds: its version, voices, modules, cables and notes"));
    map_->hide();
    if (parent != nullptr)
        parent->installEventFilter(this);
    Render();
}

void PatchDetailsView::ShowFile(const std::string& path) {
    Show(ReadShownFile(path, cache_));
}

void PatchDetailsView::Show(ShownFile shown) {
    shown_ = std::move(shown);
    map_->SetPatch(shown_.patch);
    map_->setVisible(shown_.patch != nullptr);
    Render();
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
    if (event->type() == QEvent::PaletteChange)
        Render();
    QWidget::changeEvent(event);
}

void PatchDetailsView::Render() {
    text_->setHtml(DetailsHtml(shown_.details, palette()));
}

} // namespace kestrum
