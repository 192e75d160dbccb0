/*
 * Builds a window whose clicks and splitter moves can be checked by reading one list. The
 * constructor creates the panels, buttons and splitters, and their handlers append a short name to
 * the shared events vector in the order they fire. Key presses are not logged there but passed on
 * to an optional callback.
 */
#include "TestWindow.h"

namespace kestrum {

namespace {

SpeedButton* AddButton(QWidget* parent, const std::string& caption, QRect bounds,
                       std::vector<std::string>& events, const std::string& name) {
    auto* button = new SpeedButton(parent);
    button->SetCaption(caption);
    button->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    // The vector is captured by reference, so it must outlive the button; the name is copied
    // because callers pass a temporary string.
    button->OnClick = [&events, name] { events.push_back(name); };
    return button;
}

} // namespace

TestWindow::TestWindow() {
    SetCaption("Test window");
    SetClientSize(632, 453);

    panelTop = new Panel(this);
    panelTop->SetAlign(Align::Top);
    panelTop->SetHeight(27);
    buttonEdit = AddButton(panelTop, "&Edit", {185, 1, 64, 25}, events, "Edit");
    buttonAbout = AddButton(panelTop, "&About...", {512, 1, 64, 25}, events, "About");

    panelBottom = new Panel(this);
    panelBottom->SetAlign(Align::Client);
    panelLeft = new Panel(panelBottom);
    panelLeft->SetAlign(Align::Left);
    // Fixed columns of 169 and 184 leave at most 279 of the 632 width for panelRight, whose edit
    // box ends at 5 + 244 = 249.
    panelLeft->SetWidth(169);
    splitter1 = new Splitter(panelBottom);
    splitter1->OnMoved = [this] { events.push_back("Moved1"); };
    panelMid = new Panel(panelBottom);
    panelMid->SetAlign(Align::Left);
    panelMid->SetWidth(184);
    splitter2 = new Splitter(panelBottom);
    splitter2->OnMoved = [this] { events.push_back("Moved2"); };
    panelRight = new Panel(panelBottom);
    panelRight->SetAlign(Align::Client);

    editFileName = new EditBox(panelRight);
    editFileName->SetBounds(5, 0, 244, 21);
    buttonConvert =
        AddButton(panelRight, "&Convert patch to 210", {8, 80, 241, 29}, events, "Convert");
    buttonAll =
        AddButton(panelRight, "Convert &all patches to 2.10", {8, 144, 241, 29}, events, "All");
}

void TestWindow::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Calling an empty std::function throws, so keys are ignored until a callback is set.
    if (keyPreviewed)
        keyPreviewed(key, modifiers);
}

} // namespace kestrum
