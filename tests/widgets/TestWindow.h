#pragma once
// A small window built the way the program's main window is: a bar of buttons
// along the top, and below it two columns with splitters and a filler.

#include "widgets/EditBox.h"
#include "widgets/Form.h"
#include "widgets/Panel.h"
#include "widgets/SpeedButton.h"
#include "widgets/Splitter.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrum {

class TestWindow : public Form {
public:
    TestWindow();

    Panel* panelTop;
    SpeedButton* buttonEdit;  // "&Edit", top bar
    SpeedButton* buttonAbout; // "&About...", top bar
    Panel* panelBottom;
    Panel* panelLeft;
    Splitter* splitter1;
    Panel* panelMid;
    Splitter* splitter2;
    Panel* panelRight;
    EditBox* editFileName;
    SpeedButton* buttonConvert; // "&Convert patch to 210", right column
    SpeedButton* buttonAll;     // "Convert &all patches to 2.10", right column

    // Every click and splitter move, in order ("Edit", "About", "Moved1", ...).
    std::vector<std::string> events;

    // Runs for each key that the window's key preview sees, before the
    // focused control does.
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> keyPreviewed;
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
};

} // namespace kestrum
