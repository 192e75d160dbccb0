#pragma once
// Files between the window and other programs by drag and drop, offered and
// taken as file URLs (text/uri-list), as file managers do: patches dragged
// out of the file list are copied by a file manager or opened by an editor; a
// folder or a file dropped on the window is browsed to.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace kestrum {

// The file URLs of `paths` (absolute), for a drag out of the program.
QMimeData* FileUrlsData(const std::vector<std::string>& paths);

// The path of a drop that names files on this computer: the first of its
// URLs, when every one is a local file's. A remote URL, text or anything else
// gives none.
std::optional<std::string> DroppedPath(const QMimeData& data);

// Takes the drops on a window and on every control in it: a drop that names a
// local file or folder (DroppedPath) is offered to `onDrop`, whose errors are
// reported (GuardEvent); any other drop is refused, as is one that began in
// this program, so that a patch dragged from the list and let go over the
// window does nothing.
class FileDropTarget : public QObject {
public:
    FileDropTarget(QWidget& window, std::function<void(const std::string& path)> onDrop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<void(const std::string&)> onDrop_;
};

} // namespace kestrum
