#pragma once
// "Convert all patches to 2.10" as the main window runs it: the files listed
// when the command was chosen are converted on a thread beside the window (a
// ConversionRun driven through AsyncTask), so that the window keeps drawing and
// taking input, and Stop, Esc and closing are heard at once. The run's state
// reaches the window's thread at a pace a person can read (UpdatePacer); the
// window only shows it, in the progress strip and through the calls below.
// The first failure ends the run; the files before it stay converted.

#include "platform/ConversionRun.h"
#include "widgets/AsyncTask.h"

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

class ProgressStrip;

// The run's state as the window shows it: the file in hand (the current file
// while the run goes), how many are done, and the text of the version box.
struct ConvertAllState {
    int done = 0;
    std::string nameInHand;
    std::string path;
    std::string versionText;
};

// How a run ended.
struct ConvertAllSummary {
    ConvertAllState last; // the state after the last file taken
    int total = 0;
    RunCounts counts;
    std::optional<FileOutcome> failure; // the first, in the order of the files
    std::string failedName;
    std::string undoRun; // the run's name for undo, when it rewrote a patch
};

// "412 converted, 38 unchanged" with "3 not patches" and "1 skipped" when there
// are such files, behind how the run ended when it did not take every file.
std::string ResultLine(const ConvertAllSummary& summary);

class ConvertAllRun : public QObject {
public:
    // What the run takes at its start.
    struct Job {
        std::string directory;
        std::vector<std::string> names; // listed in `directory`, in this order
        // One file is chosen: the version box follows each file as a choice of
        // it would; else it shows only the version the conversion writes.
        bool versionFollowsFiles = false;
        std::string versionText; // the version box's text when the run starts
    };

    // The strip shows the progress and takes Stop.
    ConvertAllRun(ProgressStrip& strip, QObject* parent = nullptr);
    // A run still going is asked to stop and waited for.
    ~ConvertAllRun() override;

    // On the window's thread: the state at the run's pace, then the end. An
    // exception from onEnded goes to the error report.
    std::function<void(const ConvertAllState&)> onState;
    std::function<void(const ConvertAllSummary&)> onEnded;

    void Start(Job job);
    bool Running() const { return task_.Running(); }
    // The run stops after the file in hand (Stop, Esc).
    void RequestStop();
    // Stops the run after the file in hand and waits for it: the written files
    // are made durable and the end is delivered before this returns. For a
    // window that closes.
    void StopAndWait();

private:
    using Task = AsyncTask<ConvertAllSummary, ConvertAllState>;

    ProgressStrip& strip_;
    Task task_;
    // What the window was last shown, for a run that fails outside any file.
    ConvertAllState shown_;
    int total_ = 0;
};

} // namespace kestrum
