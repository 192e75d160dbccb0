#pragma once
// Which patches of a file list need converting, for the mark the list shows
// on them. Only the rows on screen are looked at, away from the event loop (a
// thread of the pool reads each file only as far as its version line), and
// what was learnt is kept by file (name, size, time of change), so that the
// list is as quick to show and to scroll as without the marks. Every file is
// looked at again after a new listing and after a conversion, where only a
// file that changed is read again.

#include "platform/PerFileCache.h"
#include "widgets/AsyncTask.h"

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;

namespace kestrum {

// A file to look at, with what it was when it was last looked at.
struct MarkRequest {
    std::string path;
    std::optional<FileIdentity> known;
};

struct MarkLook {
    std::string path;
    bool unchanged = false; // the file is as it was known: nothing was read
    FileIdentity identity;  // what it is now; empty when it cannot be read
    bool needsConverting = false;
};

// Looks at the files: a file that is as it was known is not read again; a
// file that cannot be read needs no converting. Runs on any thread.
std::vector<MarkLook> LookAtPatches(const std::vector<MarkRequest>& requests);

class PatchMarks : public QObject {
public:
    // `pathOfRow` gives the full path of the file a row of the view shows.
    PatchMarks(QAbstractItemView& view, std::function<std::string(int row)> pathOfRow);
    ~PatchMarks() override;

    // Whether the row's file is known to need converting. A row that was not
    // looked at yet, or not since Renew, is looked at soon; the view is then
    // painted again.
    bool NeedsConverting(int row);

    // Every file is looked at again when it is next on screen.
    void Renew();

    // True while a look is running or about to start.
    bool Busy() const;
    // How many files' marks are kept.
    std::size_t Known() const { return marks_.Size(); }

    // The mark the list shows, drawn at any scale.
    static const QIcon& Icon();

private:
    struct Mark {
        bool needsConverting = false;
        unsigned round = 0; // the Renew it was learnt in
    };

    bool IsCurrent(const std::string& path) const;
    void Schedule();
    void LookAtRowsOnScreen();
    void Keep(const std::vector<MarkLook>& looks, unsigned round);

    QAbstractItemView& view_;
    std::function<std::string(int row)> pathOfRow_;
    PerFileCache<Mark> marks_;
    unsigned round_ = 1;
    unsigned lookRound_ = 0;
    QTimer start_;
    AsyncTask<std::vector<MarkLook>> look_;
    bool wanted_ = false;
};

} // namespace kestrum
