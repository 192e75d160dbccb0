#pragma once
// The editor location dialog: where the Nord Modular editor's executable lives.
// The dialog works on its own copy of the path (ExeName); the main window sets it
// before each showing and takes it back only when the dialog closes with Ok.

#include "widgets/Dialogs.h"
#include "widgets/Form.h"

#include <functional>
#include <string>

namespace kestrum {

class EditBox;
class Label;
class Panel;
class SpeedButton;

class TFormClaviaParams : public DialogForm {
public:
    explicit TFormClaviaParams(QWidget* parent = nullptr);

    // ExeName becomes `path`, and the edit box shows the same text.
    void SetExeName(const std::string& path);
    // The path the dialog holds: the last one set, browsed to or typed.
    const std::string& ExeName() const { return exeName_; }

    // Shows the dialog modally and returns Ok or Cancel. Hides DialogForm::ShowModal so
    // that tests can answer the dialog without a modal loop (see InstallModalAnswer).
    ModalResult ShowModal();

    // Test seam: while installed, ShowModal calls `answer` with the dialog instead
    // of running a modal loop, and returns what it returns. An empty function
    // restores the real modal loop. Returns the previous answer.
    using ModalAnswer = std::function<ModalResult(TFormClaviaParams&)>;
    static ModalAnswer InstallModalAnswer(ModalAnswer answer);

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
    void BuildControls();

    std::string exeName_;
};

} // namespace kestrum
