#include "widgets/FileDrop.h"

#include "widgets/ErrorReport.h"
#include "widgets/QtText.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kestrum {

QMimeData* FileUrlsData(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    urls.reserve(static_cast<qsizetype>(paths.size()));
    // Byte for byte: a name that is no UTF-8 still names its file.
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromEncoded(
            "file://" + QByteArray::fromStdString(path).toPercentEncoding("/"), QUrl::StrictMode));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

std::optional<std::string> DroppedPath(const QMimeData& data) {
    if (!data.hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty())
        return std::nullopt;
    for (const QUrl& url : urls) {
        const bool here = url.host().isEmpty() || url.host() == QStringLiteral("localhost");
        if (!url.isValid() || !url.isLocalFile() || !here || !url.path().startsWith(u'/'))
            return std::nullopt;
    }
    // The path's bytes as they were sent, not the text Qt would make of them.
    return QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1())
        .toStdString();
}

namespace {

bool IsDragEvent(QEvent::Type type) {
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// A drop this window takes: files from another program, which keeps them.
// Browsing to a file is no move: a source offering nothing but a move would
// delete what it thinks was moved, and is refused.
std::optional<std::string> Taken(const QDropEvent& event) {
    if (event.source() != nullptr || event.mimeData() == nullptr)
        return std::nullopt;
    if (!(event.possibleActions() & (Qt::CopyAction | Qt::LinkAction)))
        return std::nullopt;
    return DroppedPath(*event.mimeData());
}

Qt::DropAction KeepingAction(const QDropEvent& event) {
    return event.possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction;
}

} // namespace

FileDropTarget::FileDropTarget(QWidget& window, std::function<void(const std::string& path)> onDrop)
    : QObject(&window), window_(window), onDrop_(std::move(onDrop)) {
    window_.setAcceptDrops(true);
    // A control that takes drops of its own (a text pane takes text) would
    // hide the window's: every drop in the window passes here first.
    qApp->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (!IsDragEvent(event->type()) || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != &window_)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<std::string> path = Taken(*drop);
    if (!path) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(KeepingAction(*drop));
    drop->accept();
    if (event->type() == QEvent::Drop)
        GuardEvent([&] { onDrop_(*path); });
    return true;
}

} // namespace kestrum
