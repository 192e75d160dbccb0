#pragma once
// The main window: a bar of commands along the top, then the file browser
// (drives over directories, filter over files) and the column with the current
// file, its version, the convert and list commands, and below them the
// details of the current file with a picture of the patch. It holds the state that
// every command shares: the patch directory, the current file, the editor's
// path and the title the caption is built from.
//
// The controls keep the names the window's first design gave them, which tests
// and the accessible names follow; those that do not say what they are:
//   SpeedButton2   the "Edit" button of the top bar: sends the current file to
//                  the editor's current slot
//   Label1         the "Version" caption above the version box
//   Splitter1      the bar between the folders column and the files column
//   Splitter2      the bar between the files column and the current file's column
//   Panel*         the strips and columns the controls are laid out in, named
//                  by where they are (PanelTop is the command bar)

#include "units/Settings.h"
#include "widgets/Dialogs.h"
#include "widgets/Form.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCloseEvent;

namespace kestrum {

// The window as designed, in pixels: the one place of these numbers, for the
// window and its tests.
namespace main_window {
// The client size the window was designed with.
inline constexpr int kDesignedWidth = 632;
inline constexpr int kDesignedHeight = 453;
inline constexpr int kEditLeft = 185; // the Edit button, in the top bar
inline constexpr int kExitWidth = 55;
inline constexpr int kFoldersWidth = 169; // the column of the drive and the folders
inline constexpr int kFilesWidth = 184;   // the column of the filter and the files
// The room the command column keeps between its buttons and its edges.
inline constexpr int kCommandMargin = 8;
inline constexpr int kCommandWidth = 241;
} // namespace main_window

struct ConvertAllState;
struct ConvertAllSummary;
struct ConvertOptions;
class ConvertAllRun;
class UndoStrip;
class DirectoryListBox;
class DriveComboBox;
class EditBox;
class FileError;
class FileListBox;
class FindPane;
class FilterComboBox;
class Label;
class Panel;
class PatchDetailsView;
class ProgressStrip;
class SpeedButton;
class Splitter;
class StatusStrip;
class TFormAbout;
class TFormClaviaParams;

// The window's bounds as they were saved, and the screen they must fit on.
struct WindowBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowBounds&) const = default;
};
// Brings saved bounds back onto a screen of the given size: an edge off the top
// or left, or too close to the right or bottom to be grabbed, goes back to 0; a
// size below 0 or beyond the screen becomes the screen's.
WindowBounds ClampToScreen(WindowBounds bounds, int screenWidth, int screenHeight);
// The window's size at a first start, with no size saved: room for the
// browser, the details and the map on a screen whose windows may take
// `available` (seven tenths of it), within a size that still reads as one
// window on a large one (1200 by 800); on a small screen, where that is less
// than the window's `designed` size, most of the screen.
QSize FirstStartSize(QSize available, QSize designed);

class TFormMain : public Form {
public:
    static constexpr const char* kDesignedCaption = "Kestrum - patch convertor";

    // Builds the controls (the browser starts in the current directory), then
    // runs FormCreate, which loads the settings. Errors are reported, not thrown.
    explicit TFormMain(QWidget* parent = nullptr);
    // Hides the window and saves the settings (FormDestroy) before it goes,
    // when it was ever shown.
    ~TFormMain() override;

    // The windows that the commands open; both are created after this one.
    void SetAboutBox(TFormAbout* aboutBox) { aboutBox_ = aboutBox; }
    void SetEditorSettingsDialog(TFormClaviaParams* dialog) { claviaParams_ = dialog; }

    // Shared state.
    const std::string& PatchRoot() const { return patchRoot_; }
    const std::string& CurrentFile() const { return currentFile_; }
    const std::string& ModularExe() const { return modularExe_; }
    const std::string& BaseTitle() const { return baseTitle_; }

    void SetPatchRoot(const std::string& directory);
    // The one place that decides the current file: the caption, the path box,
    // the version box, the details with the map and the list's highlight all
    // show it from here, together; an empty name shows that no file is chosen.
    void SetCurrentFile(const std::string& name);
    void UpdateCaption();

    // Settings, in Kestrum.INI beside the executable or in the user's own
    // (see Globals.h).
    void LoadSettings();
    void SaveSettings();

    // Layout.
    void AlignBrowserControls();
    void AlignToolButtons();
    // The least size that keeps every command button on the window: the top
    // bar's buttons side by side, the command column whole. The browser's
    // columns may collapse to nothing.
    void UpdateMinimumSize();
    // Narrows the middle column, then the left one, where they would leave the
    // command column less than its minimum width.
    void KeepColumnsInWindow();
    // Gives the two browser columns these widths, or as much of them as the
    // window holds (see KeepColumnsInWindow); below 0 is 0.
    void SetColumnWidths(int left, int mid);

    // Patches.
    // Converts the file in place; a file that is not a patch is left as it is
    // and said to be none, as a failure, so that a command that goes on to the
    // editor stops there.
    void ConvertPatch(const std::string& fileName);
    void WritePatchList(const std::string& fileName);
    // True while "Convert all patches" works through its files.
    bool ConvertingAll() const;
    // Asks "Convert all patches" to stop after the file in hand.
    void StopConvertingAll();

    // The commands of the window that may have to wait for a run.
    enum class Command {
        ConvertPatch210,
        ConvertPatch301,
        ConvertAll,
        CreateList,
        Edit,
        OpenInEditor, // a double click in the file list
        Options,
        About,
        Exit,
    };
    // Whether the command may be used now: while "Convert all" runs, only
    // those that show something or end the program. A command that may not
    // is disabled, and its click, key or double click does nothing.
    bool CommandLive(Command command) const;

    // The editor.
    void RunEditor(const std::string& patchPath);
    void SendToCurrentSlot(const std::string& patchPath);
    void EditModularSettings();

    // Event handlers.
    void FormCreate();
    void FormShow() override;
    void FormDestroy() override;
    void FormResize() override;
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void SplitterMoved();
    void DirectoryListBoxChange();
    void FileListBoxChange();
    void FileListBoxDblClick();
    // F5: both lists read the disk again, and the current file is shown anew.
    void Refresh();
    // The folder shown has gone: the browser goes to its nearest parent that is there.
    void FolderGone();
    void SpeedButtonConvertPatch210Click();
    void SpeedButtonConvertpatch301Click();
    void SpeedButtonConvertAll210Click();
    void SpeedButtonCreateListClick();
    void PatchSendClick();
    void SpeedButtonOptionsClick();
    void SpeedButtonAboutClick();
    void SpeedButtonExitClick();
    // Ctrl+F too: the find pane opens, and the folder browsed is indexed beside the window.
    void SpeedButtonFindClick();

    // Controls.
    Panel* PanelTop = nullptr;
    SpeedButton* SpeedButton2 = nullptr;
    SpeedButton* SpeedButtonOptions = nullptr;
    SpeedButton* SpeedButtonAbout = nullptr;
    SpeedButton* SpeedButtonExit = nullptr;
    SpeedButton* SpeedButtonFind = nullptr;
    Panel* PanelBottom = nullptr;
    Panel* PanelLeft = nullptr;
    Panel* PanelDrive = nullptr;
    kestrum::DriveComboBox* DriveComboBox = nullptr;
    Panel* PanelDir = nullptr;
    kestrum::DirectoryListBox* DirectoryListBox = nullptr;
    Splitter* Splitter1 = nullptr;
    Panel* PanelMid = nullptr;
    Panel* PanelFilter = nullptr;
    kestrum::FilterComboBox* FilterComboBox = nullptr;
    Panel* PanelFiles = nullptr;
    kestrum::FileListBox* FileListBox = nullptr;
    Splitter* Splitter2 = nullptr;
    Panel* PanelRight = nullptr;
    Panel* PanelFileName = nullptr;
    EditBox* EditFileName = nullptr;
    Label* Label1 = nullptr;
    EditBox* EditVersion = nullptr;
    SpeedButton* SpeedButtonConvertPatch210 = nullptr;
    SpeedButton* SpeedButtonConvertpatch301 = nullptr;
    SpeedButton* SpeedButtonConvertAll210 = nullptr;
    SpeedButton* SpeedButtonCreateList = nullptr;
    PatchDetailsView* DetailsView = nullptr;
    // The progress of "Convert all", then its result, under the command buttons.
    ProgressStrip* ConvertAllProgress = nullptr;
    // Find in the whole archive, over the browser while it is open (FindPane.h).
    FindPane* FindPanel = nullptr;
    // In the same place: what a command on one file or list has just done.
    StatusStrip* CommandStatus = nullptr;

    // The save dialog of "Create pchList"; the filter chosen stays for next time.
    FileDialogRequest SaveDialogList;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildTopBar();
    void BuildBrowser();
    void BuildCommandColumn();
    void BuildFindPane();
    void WireEvents();
    void SetTabOrder();
    // The settings as the window holds them, and the window made to hold them.
    Settings CollectSettings() const;
    void ApplySettings(const Settings& settings);
    void ApplySettingsBounds(const Settings& settings);
    // The button of a command; null for one without.
    SpeedButton* ButtonOf(Command command) const;
    // Enables the command buttons that are live now, and disables the others.
    void UpdateCommands();
    // The handler, run only while the command is live.
    std::function<void()> WhenLive(Command command, std::function<void()> handler);
    // Shows the current file everywhere (SetCurrentFile) with this version text.
    void ShowCurrentFile(const std::string& versionText);
    // The list highlights the current file when it lists it, else nothing.
    void HighlightCurrentFile();
    // After files were converted: the list's marks and the current file are renewed.
    void ConversionsWritten();
    // A command begins: the result of the last "Convert all" goes.
    void ClearRunResult();
    // Shows the state of "Convert all" (its file in hand becomes the current
    // file): the caption, the file-name box's hint, the current file's facts
    // and the progress.
    void ShowConvertAllState(const ConvertAllState& state);
    // "Convert all" has ended: its last state, its result line, the list's
    // marks renewed, the commands back; its first failure is reported.
    void ConvertAllEnded(const ConvertAllSummary& summary);

    std::string patchRoot_;
    std::string currentFile_;
    std::string modularExe_;
    std::string baseTitle_;
    // The text of the version box.
    std::string versionText_;
    // "Convert all" shows its file in hand as the current file until the
    // user chooses another (or none) meanwhile.
    bool runShowsItsFile_ = false;

    TFormAbout* aboutBox_ = nullptr;
    TFormClaviaParams* claviaParams_ = nullptr;
    // "Convert all patches" beside the window (ConvertAllRun.h).
    std::unique_ptr<ConvertAllRun> convertAll_;
    // Undo of the last conversion, and the recovery at the start (UndoStrip.h).
    UndoStrip* undo_ = nullptr;
    // The window was shown at least once: only then are its settings saved.
    bool shown_ = false;
};

} // namespace kestrum
