#pragma once
// The details of the current file beside the browser: its text (name,
// version, voices, modules, cables, notes; or the patches a list names; or why
// the file cannot be read) over a picture of the patch. Patches read are kept
// while their files stay as they were, so that coming back to a file costs no
// second reading.

#include "widgets/PatchDetails.h"

#include <QWidget>
#include <string>

class QSplitter;
class QTextBrowser;

namespace kestrum {

class PatchMap;

class PatchDetailsView : public QWidget {
public:
    explicit PatchDetailsView(QWidget* parent);

    // Shows what the named file holds (ReadShownFile): a failure to read it is
    // shown as text; nothing is thrown and no box is raised.
    void ShowFile(const std::string& path);
    void Show(ShownFile shown);
    const FileDetails& Details() const { return shown_.details; }

    // Fills its parent from `top` down to the parent's bottom, following the
    // parent's size.
    void SetTop(int top);
    int Top() const { return top_; }

    QTextBrowser* Text() const { return text_; }
    PatchMap* Map() const { return map_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitParent();
    void Render();

    QSplitter* splitter_;
    QTextBrowser* text_;
    PatchMap* map_;
    ShownPatches cache_;
    ShownFile shown_;
    int top_ = 0;
};

// The details as the text box shows them, in the palette's colours.
QString DetailsHtml(const FileDetails& details, const QPalette& palette);

} // namespace kestrum
