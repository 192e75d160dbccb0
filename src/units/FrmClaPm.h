#pragma once
// The editor location dialog: where the Nord Modular editor's executable lives.
// The dialog works on its own copy of the path (ExeName); the main window sets it
// before each showing and takes it back only when the dialog closes with Ok.
//
// The controls keep the names the dialog's first design gave them; those that
// do not say what they are:
//   Panel1        the strip of buttons along the top
//   SpeedButton1  "Browse ...": chooses the editor's program file
//   Panel2        the area under the buttons, with the path
//   Label1        the caption of the path box

#include "widgets/Dialogs.h"
#include "widgets/Form.h"

#include <QPoint>
#include <QRect>
#include <functional>
#include <string>

namespace kestrum {

class EditBox;
class Label;
class Panel;
class SpeedButton;

// The dialog as designed, in pixels: the one place of these numbers, for the
// dialog and its tests. The buttons stand edge to edge in the strip, from its
// left; a button is wider than designed only when its caption needs it.
namespace editor_settings {
inline constexpr int kClientWidth = 458;
inline constexpr int kClientHeight = 105;
inline constexpr int kStripHeight = 27;
inline constexpr int kButtonLeft = 1;
inline constexpr int kButtonTop = 1;
inline constexpr int kButtonHeight = 25;
inline constexpr int kOkWidth = 96;
inline constexpr int kCancelWidth = 96;
inline constexpr int kBrowseWidth = 89;
inline constexpr QPoint kLabelPlace{8, 16};
inline constexpr QRect kPathBox{8, 32, 441, 21};
} // namespace editor_settings

class TFormClaviaParams : public DialogForm {
public:
    explicit TFormClaviaParams(QWidget* parent = nullptr);

    // ExeName becomes `path`, and the edit box shows the same text.
    void SetExeName(const std::string& path);
    // The path the dialog holds: the last one set, browsed to or typed.
    const std::string& ExeName() const { return exeName_; }

    // Shows the dialog modally and returns Ok or Cancel. Hides DialogForm::ShowModal so
    // that tests can answer the dialog without a modal loop (see ModalAnswer).
    ModalResult ShowModal();

    // Event handlers.
    void SpeedButtonOkClick();
    void SpeedButtonCancelClick();
    void SpeedButton1Click(); // browse for the executable
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;

    // Controls.
    Panel* Panel1 = nullptr;
    SpeedButton* SpeedButtonOk = nullptr;
    SpeedButton* SpeedButtonCancel = nullptr;
    SpeedButton* SpeedButton1 = nullptr;
    Panel* Panel2 = nullptr;
    Label* Label1 = nullptr;
    EditBox* EditExeName = nullptr;

    // The settings of the browse dialog (title and filters); its file name is
    // filled from ExeName at each browse.
    FileDialogRequest OpenDialog;

private:
    friend class ModalAnswer<TFormClaviaParams>;
    // The user's answer: centred on the screen, in a modal loop.
    ModalResult RunModalLoop();
    void BuildControls();

    std::string exeName_;
};

} // namespace kestrum
