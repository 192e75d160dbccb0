#pragma once
// Tells when the entries of a folder change (a file added, removed or renamed
// by any program), no oftener than every so often: a copy of a thousand files
// into the folder is told a few times, not a thousand. While held (a run of
// ours that writes into the folder) changes wait, and one is told on release.

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

namespace kestrum {

class FolderWatch : public QObject {
public:
    static constexpr int kDelayMs = 300;

    // `changed` runs on the watch's thread, inside GuardEvent.
    FolderWatch(QObject* parent, std::function<void()> changed);

    // Watches `folder` instead of the one watched so far; empty: none. A
    // folder that cannot be watched (gone, no access) is simply not watched.
    void Watch(const std::string& folder);
    const std::string& Folder() const { return folder_; }

    void Hold(bool held);
    // True while a change waits to be told.
    bool Pending() const { return pending_; }

private:
    void Changed();
    void Tell();

    QFileSystemWatcher watcher_;
    QTimer delay_;
    std::function<void()> changed_;
    std::string folder_;
    bool held_ = false;
    bool pending_ = false;
};

} // namespace kestrum
