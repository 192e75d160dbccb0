#pragma once
// The archive index brought up to date beside the window: the folder browsed
// is added to the folders the index covers, and every one of them is
// refreshed (platform/ArchiveIndex.h) on a thread of its own through
// AsyncTask, with its own connection to the index. The window only shows the
// progress in a ProgressStrip, whose Stop ends the refresh after the file in
// hand; what was read so far stays in the index for the next time.

#include "platform/ArchiveIndex.h"
#include "widgets/AsyncTask.h"

#include <QObject>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

class ProgressStrip;

// How far the refresh is, as the window shows it.
struct IndexingState {
    RefreshProgress::Stage stage = RefreshProgress::Stage::Looking;
    std::size_t done = 0;
    std::size_t total = 0;
    std::string path; // the file in hand while files are read
};

struct IndexingSummary {
    RefreshSummary refresh;
    std::vector<std::string> notices; // of the index file itself (set aside as damaged)
    // Why the folder could not be added or the index not be opened; empty when
    // the refresh ran.
    std::string error;
};

// "1,204 patches looked at: 12 new, 3 changed, 1 gone", with how it ended
// when it did not end by itself.
std::string IndexingResultLine(const IndexingSummary& summary);

class ArchiveIndexing : public QObject {
public:
    // The strip shows the progress and takes Stop.
    ArchiveIndexing(ProgressStrip& strip, std::string indexFile, QObject* parent = nullptr);
    // A refresh still going is asked to stop and waited for.
    ~ArchiveIndexing() override;

    // On the window's thread, after the refresh has ended (or failed).
    std::function<void(const IndexingSummary&)> onEnded;

    // Adds `root` to the folders the index covers (none for "") and refreshes
    // them all. Nothing when a refresh runs already.
    void Start(const std::string& root);
    bool Running() const { return task_.Running(); }
    void RequestStop();
    void StopAndWait();

private:
    using Task = AsyncTask<IndexingSummary, IndexingState>;

    ProgressStrip& strip_;
    std::string indexFile_;
    RefreshProgress::Stage shownStage_ = RefreshProgress::Stage::Looking;
    Task task_;
};

} // namespace kestrum
