#pragma once
// The details of the current file beside the browser: its text (name,
// version, voices, modules, cables, notes; or the patches a list names; or why
// the file cannot be read) over a picture of the patch, split by a bar the
// user drags. The file is read, and its picture planned, off the window's
// thread: the window answers at once whatever the file holds, and the newest
// choice wins over a reading still under way. Patches read are kept while
// their files stay as they were, so that coming back to a file costs no
// second reading.

#include "widgets/AsyncTask.h"
#include "widgets/PatchDetails.h"
#include "widgets/PatchMapLayout.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSplitter;
class QTextBrowser;

namespace kestrum {

class PatchMap;

class PatchDetailsView : public QWidget {
public:
    explicit PatchDetailsView(QWidget* parent);
    ~PatchDetailsView() override;

    // Shows what the named file holds (ReadShownFile) once it is read: a
    // failure to read it is shown as text; nothing is thrown and no box is
    // raised. A reading that takes long says so in the details meanwhile.
    // An empty path shows that no file is chosen.
    void ShowFile(const std::string& path);
    // True from ShowFile until the newest file chosen is shown.
    bool Reading() const;
    // The other paths of the archive whose patch sounds the same as the one at
    // `path`: asked beside the window's thread, for a patch shown, one call
    // at a time. None asks nothing.
    using SameSoundLookup = std::function<std::vector<std::string>(const std::string& path)>;
    void SetSameSoundLookup(SameSoundLookup lookup);
    // What is shown: of the file chosen last, once it has been read.
    const FileDetails& Details() const { return shown_.file.details; }

    // Fills its parent from `top` down to the parent's bottom, following the
    // parent's size.
    void SetTop(int top);
    int Top() const { return top_; }

    // The height of the text over the map, as the user last set it by the
    // bar between them; none keeps the designed share.
    std::optional<int> TextHeight() const { return textHeight_; }
    void SetTextHeight(std::optional<int> height);

    QTextBrowser* Text() const { return text_; }
    PatchMap* Map() const { return map_; }
    QSplitter* Split() const { return splitter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A file as read, with the plan of its picture when it is a patch.
    struct Prepared {
        ShownFile file;
        std::shared_ptr<const MapPlan> plan;
    };

    void StartReading();
    void Show(Prepared prepared);
    void ShowReading();
    void ApplyTextHeight();
    void FitParent();
    void Render();

    QSplitter* splitter_;
    QTextBrowser* text_;
    PatchMap* map_;
    // Used by one reading at a time, on its thread.
    ShownPatches cache_;
    Prepared shown_;
    std::string readingPath_;
    // A file chosen while another was being read: read next.
    std::optional<std::string> wanted_;
    QTimer slow_;
    bool noticeShown_ = false; // the details say that a file is being read
    std::optional<int> textHeight_;
    int top_ = 0;
    std::shared_ptr<const SameSoundLookup> sameSound_;
    // Last, so that it goes first and takes its work with it before the cache goes.
    AsyncTask<Prepared> read_;
};

// The details as the text box shows them, in the palette's colours.
QString DetailsHtml(const FileDetails& details, const QPalette& palette);

} // namespace kestrum
