#include "widgets/FolderWatch.h"

#include "widgets/ErrorReport.h"
#include "widgets/QtText.h"

namespace kestrum {

FolderWatch::FolderWatch(QObject* parent, std::function<void()> changed)
    : QObject(parent), changed_(std::move(changed)) {
    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] { Tell(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Changed(); });
}

void FolderWatch::Watch(const std::string& folder) {
    if (folder == folder_ && !watcher_.directories().isEmpty())
        return;
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    folder_ = folder;
    pending_ = false;
    delay_.stop();
    if (!folder_.empty())
        watcher_.addPath(ToQt(folder_));
}

void FolderWatch::Hold(bool held) {
    held_ = held;
    if (!held_ && pending_ && !delay_.isActive())
        delay_.start();
}

void FolderWatch::Changed() {
    pending_ = true;
    // Not restarted by later changes: a folder that keeps changing is told
    // every so often, not only once it is quiet.
    if (!held_ && !delay_.isActive())
        delay_.start();
}

void FolderWatch::Tell() {
    if (held_ || !pending_)
        return;
    pending_ = false;
    // A folder that was removed is no longer watched; watching it again
    // brings back one that was renamed back or made anew.
    if (watcher_.directories().isEmpty() && !folder_.empty())
        watcher_.addPath(ToQt(folder_));
    GuardEvent(changed_);
}

} // namespace kestrum
