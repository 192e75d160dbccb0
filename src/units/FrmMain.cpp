#include "units/FrmMain.h"

#include "core/PatchConversion.h"
#include "core/PatchVersion.h"
#include "glyphs/about.xpm"
#include "glyphs/convert210.xpm"
#include "glyphs/convert301.xpm"
#include "glyphs/convertall.xpm"
#include "glyphs/createlist.xpm"
#include "glyphs/exit.xpm"
#include "glyphs/find.xpm"
#include "glyphs/options.xpm"
#include "glyphs/sendtoeditor.xpm"
#include "glyphs/stop.xpm"
#include "platform/ArchiveIndex.h"
#include "platform/ConversionRun.h"
#include "platform/EditorLauncher.h"
#include "platform/PatchFiles.h"
#include "support/Error.h"
#include "support/IoErrors.h"
#include "support/Paths.h"
#include "units/CommandLine.h"
#include "units/CommandMessages.h"
#include "units/ConvertAllRun.h"
#include "units/CurrentFileTexts.h"
#include "units/FindPane.h"
#include "units/FrmAbout.h"
#include "units/FrmClaPm.h"
#include "units/Globals.h"
#include "units/SameSoundLookup.h"
#include "units/UndoStrip.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/ErrorReport.h"
#include "widgets/FileDrop.h"
#include "widgets/FileListBox.h"
#include "widgets/FilterComboBox.h"
#include "widgets/Label.h"
#include "widgets/Panel.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/PatchMap.h"
#include "widgets/PatchMarks.h"
#include "widgets/ProgressStrip.h"
#include "widgets/Screen.h"
#include "widgets/SpeedButton.h"
#include "widgets/Splitter.h"
#include "widgets/StatusStrip.h"

#include <QCloseEvent>
#include <QPalette>
#include <QPixmap>
#include <QShortcut>
#include <QTextBrowser>
#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrum {

namespace {

constexpr const char* kUntitledCaption = "Quillmark";

using namespace main_window;

// Where the progress of "Convert all" begins, under the last command button.
constexpr int kProgressTop = 213;

SpeedButton* MakeButton(QWidget* parent, int left, int top, int width, int height,
                        const std::string& caption, const std::string& hint,
                        const char* const* glyph) {
    auto* button = new SpeedButton(parent);
    button->SetBounds(left, top, width, height);
    button->SetCaption(caption);
    button->SetHint(hint);
    button->SetGlyph(QPixmap(glyph));
    button->SetGlyphLayout(GlyphLayout::LeftMargin);
    return button;
}

Panel* MakePanel(QWidget* parent, Align align, int width, int height) {
    auto* panel = new Panel(parent);
    panel->SetAlign(align);
    panel->SetBounds(0, 0, width, height);
    return panel;
}

std::vector<std::string> ListedNames(const kestrum::FileListBox& list) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.Item(i));
    return names;
}

} // namespace

QSize FirstStartSize(QSize available, QSize designed) {
    if (available.isEmpty())
        return designed;
    // A share of the screen; on a small screen, where the share is smaller
    // than designed, most of it.
    const auto dimension = [](int screen, int largest, int designed) {
        const int share = std::min(static_cast<int>(screen * 0.7), largest);
        if (share >= designed)
            return share;
        return std::min(screen, std::max(designed, static_cast<int>(screen * 0.9)));
    };
    return {dimension(available.width(), 1200, designed.width()),
            dimension(available.height(), 800, designed.height())};
}

WindowBounds ClampToScreen(WindowBounds bounds, int screenWidth, int screenHeight) {
    if (bounds.left < 0 || bounds.left > screenWidth - 50)
        bounds.left = 0;
    if (bounds.top < 0 || bounds.top > screenHeight - 20)
        bounds.top = 0;
    if (bounds.width < 0 || bounds.width > screenWidth)
        bounds.width = screenWidth;
    if (bounds.height < 0 || bounds.height > screenHeight)
        bounds.height = screenHeight;
    return bounds;
}

TFormMain::TFormMain(QWidget* parent) : Form(parent) {
    SetCaption(kDesignedCaption);
    BuildControls();
    GuardEvent([this] { FormCreate(); });
}

TFormMain::~TFormMain() {
    Destroy();
}

// ---------------------------------------------------------------- building

void TFormMain::BuildControls() {
    SetClientSize(kDesignedWidth, kDesignedHeight);
    BuildTopBar();
    PanelBottom = MakePanel(this, Align::Client, 632, 426);
    BuildBrowser();
    BuildCommandColumn();
    BuildFindPane();
    WireEvents();
    SetTabOrder();
    // Linked last: linking lists the current directory and fills the file-name
    // box, whose handlers need every control in place.
    DriveComboBox->SetDirList(DirectoryListBox);
    DirectoryListBox->SetFileList(FileListBox);
    FilterComboBox->SetFileList(FileListBox);
    UpdateMinimumSize();
    Realign();
}

void TFormMain::BuildTopBar() {
    PanelTop = MakePanel(this, Align::Top, 632, 27);
    SpeedButton2 = MakeButton(PanelTop, kEditLeft, 1, 64, 25, "&Edit", "Send to current slot",
                              sendtoeditor_xpm);
    SpeedButtonOptions = MakeButton(PanelTop, 432, 1, 79, 25, "&Options...",
                                    "Set the location of the Nord Modular editor", options_xpm);
    SpeedButtonAbout =
        MakeButton(PanelTop, 511, 1, 64, 25, "&About...", "About this program", about_xpm);
    SpeedButtonExit =
        MakeButton(PanelTop, 576, 1, kExitWidth, 25, "E&xit", "Exit the program", exit_xpm);
    SpeedButtonFind = MakeButton(PanelTop, 251, 1, 64, 25, "&Find",
                                 "Find patches in the whole archive (Ctrl+F)", find_xpm);
}

void TFormMain::BuildBrowser() {
    PanelLeft = MakePanel(PanelBottom, Align::Left, kFoldersWidth, 426);
    PanelDrive = MakePanel(PanelLeft, Align::Top, kFoldersWidth, 23);
    DriveComboBox = new kestrum::DriveComboBox(PanelDrive);
    DriveComboBox->SetBounds(4, 0, 165, 19);
    PanelDir = MakePanel(PanelLeft, Align::Client, kFoldersWidth, 403);
    DirectoryListBox = new kestrum::DirectoryListBox(PanelDir);
    SetWidgetAlign(*DirectoryListBox, Align::Client);

    Splitter1 = new Splitter(PanelBottom);
    Splitter1->SetResizeTarget(PanelLeft);

    PanelMid = MakePanel(PanelBottom, Align::Left, kFilesWidth, 426);
    PanelFilter = MakePanel(PanelMid, Align::Top, kFilesWidth, 23);
    FilterComboBox = new kestrum::FilterComboBox(PanelFilter);
    FilterComboBox->SetBounds(3, 0, 165, 21);
    FilterComboBox->SetFilter("Patch files (*.pch)|*.pch|All files|*.*");
    PanelFiles = MakePanel(PanelMid, Align::Client, kFilesWidth, 403);
    FileListBox = new kestrum::FileListBox(PanelFiles);
    SetWidgetAlign(*FileListBox, Align::Client);

    Splitter2 = new Splitter(PanelBottom);
    Splitter2->SetResizeTarget(PanelMid);
}

void TFormMain::BuildCommandColumn() {
    PanelRight = MakePanel(PanelBottom, Align::Client, 273, 426);
    PanelFileName = MakePanel(PanelRight, Align::Top, 273, 23);
    EditFileName = new EditBox(PanelFileName);
    EditFileName->SetBounds(5, 0, 244, 21);
    EditFileName->SetReadOnly(true);
    EditFileName->SetShowHint(true);
    EditFileName->setPlaceholderText(QStringLiteral("No file chosen"));
    EditFileName->setAccessibleName(QStringLiteral("File name"));

    Label1 = new Label("Version", PanelRight);
    Label1->SetLeft(kCommandMargin);
    Label1->SetTop(32);

    EditVersion = new EditBox(PanelRight);
    EditVersion->SetBounds(kCommandMargin, 48, kCommandWidth, 21);
    EditVersion->SetReadOnly(true);
    // Named by its label; it has no hint to show, but a screen reader needs a description.
    Label1->setBuddy(EditVersion);
    EditVersion->setAccessibleDescription(QStringLiteral("The version of the chosen patch"));

    SpeedButtonConvertPatch210 =
        MakeButton(PanelRight, kCommandMargin, 80, kCommandWidth, 29, "&Convert patch to 210",
                   "Convert the patch to 210 only", convert210_xpm);
    SpeedButtonConvertpatch301 =
        MakeButton(PanelRight, kCommandMargin, 112, kCommandWidth, 29, "Convert &patch to 301",
                   "convert the patch to 210, then open it in the 301 editor", convert301_xpm);
    SpeedButtonConvertAll210 = MakeButton(PanelRight, kCommandMargin, 144, kCommandWidth, 29,
                                          "Convert all patches to 2.10",
                                          "Convert all patches to 210 only", convertall_xpm);
    // Alt+A is the About box's: this command has a key of its own.
    SpeedButtonConvertAll210->SetShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    SpeedButtonCreateList =
        MakeButton(PanelRight, kCommandMargin, 176, kCommandWidth, 29, "Create pch&List",
                   "Write a list of the patch files", createlist_xpm);

    ConvertAllProgress = new ProgressStrip(PanelRight);
    ConvertAllProgress->SetStopGlyph(QPixmap(stop_xpm));
    convertAll_ = std::make_unique<ConvertAllRun>(*ConvertAllProgress);
    convertAll_->onState = [this](const ConvertAllState& state) { ShowConvertAllState(state); };
    convertAll_->onEnded = [this](const ConvertAllSummary& summary) { ConvertAllEnded(summary); };
    undo_ = new UndoStrip(*ConvertAllProgress, *this);
    undo_->onChanged = [this] {
        // The current file may hold its old version again.
        ShowCurrentFile(VersionBoxText(currentFile_, FileListBox->SelCount()));
        ConversionsWritten();
        UpdateCommands();
    };
    ConvertAllProgress->setAccessibleName(QStringLiteral("Convert all"));
    ConvertAllProgress->setAccessibleDescription(
        QStringLiteral("The progress of converting all patches, then its result"));

    CommandStatus = new StatusStrip(PanelRight);

    // The details keep their place below the progress, shown or not.
    DetailsView = new PatchDetailsView(PanelRight);
    DetailsView->SetTop(kProgressTop + ConvertAllProgress->NeededHeight() + kCommandMargin);

    SaveDialogList.defaultSuffix = "pchlist";
    SaveDialogList.filters = {{"patch lists (*.pchlist)", "*.pchlist"}, {"all files (*.*)", "*.*"}};
    SaveDialogList.filterIndex = 0;
    SaveDialogList.confirmOverwrite = true;
}

void TFormMain::BuildFindPane() {
    // Without a home folder the index has no place: the pane says so.
    std::string indexFile;
    try {
        indexFile = ArchiveIndex::DefaultFile();
    } catch (const Error&) {
    }
    FindPanel = new FindPane(this, indexFile);
    FindPanel->Cover(PanelBottom);
    FindPanel->onOpenPatch = [this](const std::string& path) { OpenStartPath(*this, path); };
    DetailsView->SetSameSoundLookup(SameSoundLookupIn(indexFile));
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this,
            [this] { GuardEvent([this] { SpeedButtonFindClick(); }); });
}

void TFormMain::WireEvents() {
    SpeedButton2->OnClick = WhenLive(Command::Edit, [this] { PatchSendClick(); });
    SpeedButtonOptions->OnClick = WhenLive(Command::Options, [this] { SpeedButtonOptionsClick(); });
    SpeedButtonAbout->OnClick = WhenLive(Command::About, [this] { SpeedButtonAboutClick(); });
    SpeedButtonExit->OnClick = WhenLive(Command::Exit, [this] { SpeedButtonExitClick(); });
    SpeedButtonFind->OnClick = [this] { SpeedButtonFindClick(); };
    Splitter1->OnMoved = [this] { SplitterMoved(); };
    Splitter2->OnMoved = [this] { SplitterMoved(); };
    DirectoryListBox->OnChange = [this] { DirectoryListBoxChange(); };
    FileListBox->OnChange = [this] { FileListBoxChange(); };
    FileListBox->OnClick = [this] { FileListBoxChange(); };
    FileListBox->OnDblClick = WhenLive(Command::OpenInEditor, [this] { FileListBoxDblClick(); });
    FileListBox->OnFolderGone = [this] { FolderGone(); };
    DirectoryListBox->OnFolderGone = [this] { FolderGone(); };
    SpeedButtonConvertPatch210->OnClick =
        WhenLive(Command::ConvertPatch210, [this] { SpeedButtonConvertPatch210Click(); });
    SpeedButtonConvertpatch301->OnClick =
        WhenLive(Command::ConvertPatch301, [this] { SpeedButtonConvertpatch301Click(); });
    SpeedButtonConvertAll210->OnClick =
        WhenLive(Command::ConvertAll, [this] { SpeedButtonConvertAll210Click(); });
    SpeedButtonCreateList->OnClick =
        WhenLive(Command::CreateList, [this] { SpeedButtonCreateListClick(); });
    // A folder or a patch dropped on the window opens as on the command line.
    new FileDropTarget(*this, [this](const std::string& path) { OpenStartPath(*this, path); });
}

// ---------------------------------------------------------------- commands

namespace {

// Which commands stay live while "Convert all" runs: those that only show
// something or end the program. Those that write files or start the editor
// wait for the run's end, so that they never act on the run's file in hand
// (nor start a second run).
struct CommandRule {
    TFormMain::Command command;
    bool liveDuringRun;
};

constexpr CommandRule kCommandRules[] = {
    {TFormMain::Command::ConvertPatch210, false},
    {TFormMain::Command::ConvertPatch301, false},
    {TFormMain::Command::ConvertAll, false},
    {TFormMain::Command::CreateList, false},
    {TFormMain::Command::Edit, false},
    {TFormMain::Command::OpenInEditor, false},
    {TFormMain::Command::Options, false},
    {TFormMain::Command::About, true},
    {TFormMain::Command::Exit, true},
};

} // namespace

bool TFormMain::ConvertingAll() const {
    return convertAll_->Running() || undo_->Running();
}

bool TFormMain::CommandLive(Command command) const {
    if (!ConvertingAll())
        return true;
    for (const CommandRule& rule : kCommandRules) {
        if (rule.command == command)
            return rule.liveDuringRun;
    }
    return false;
}

SpeedButton* TFormMain::ButtonOf(Command command) const {
    switch (command) {
    case Command::ConvertPatch210:
        return SpeedButtonConvertPatch210;
    case Command::ConvertPatch301:
        return SpeedButtonConvertpatch301;
    case Command::ConvertAll:
        return SpeedButtonConvertAll210;
    case Command::CreateList:
        return SpeedButtonCreateList;
    case Command::Edit:
        return SpeedButton2;
    case Command::Options:
        return SpeedButtonOptions;
    case Command::About:
        return SpeedButtonAbout;
    case Command::Exit:
        return SpeedButtonExit;
    case Command::OpenInEditor: // a double click in the file list
        break;
    }
    return nullptr;
}

void TFormMain::UpdateCommands() {
    for (const CommandRule& rule : kCommandRules) {
        if (SpeedButton* button = ButtonOf(rule.command))
            button->SetEnabled(CommandLive(rule.command));
    }
}

std::function<void()> TFormMain::WhenLive(Command command, std::function<void()> handler) {
    return [this, command, handler = std::move(handler)] {
        if (CommandLive(command))
            handler();
    };
}

void TFormMain::SetTabOrder() {
    QWidget::setTabOrder(DriveComboBox, DirectoryListBox);
    QWidget::setTabOrder(DirectoryListBox, FilterComboBox);
    QWidget::setTabOrder(FilterComboBox, FileListBox);
    QWidget::setTabOrder(FileListBox, EditFileName);
    QWidget::setTabOrder(EditFileName, EditVersion);
    // Then the commands beside the file, the details, and the top bar.
    QWidget* const rest[] = {SpeedButtonConvertPatch210,
                             SpeedButtonConvertpatch301,
                             SpeedButtonConvertAll210,
                             SpeedButtonCreateList,
                             ConvertAllProgress->StopButton,
                             ConvertAllProgress->ActionButton,
                             DetailsView->Text(),
                             DetailsView->Map(),
                             SpeedButton2,
                             SpeedButtonFind,
                             SpeedButtonOptions,
                             SpeedButtonAbout,
                             SpeedButtonExit};
    QWidget* previous = EditVersion;
    for (QWidget* next : rest) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    DriveComboBox->setFocus();
}

// ---------------------------------------------------------------- life cycle

void TFormMain::FormCreate() {
    LoadSettings();
    baseTitle_ = Caption();
    AlignBrowserControls();
    AlignToolButtons();
    versionText_.clear();
    EditVersion->SetText(versionText_);
    undo_->RecoverAtStart();
}

void TFormMain::FormShow() {
    shown_ = true;
    // The focus is shown from the start, not only once Tab was pressed: the
    // user sees where the keys go before the first one.
    setAttribute(Qt::WA_KeyboardFocusChange);
    UpdateCaption();
}

void TFormMain::FormDestroy() {
    // The files written so far are made durable before anything else goes.
    StopConvertingAll();
    convertAll_->StopAndWait();
    undo_->Wait();
    // A window never shown (the session ended while start-up still showed a
    // box) has changed nothing, and its bounds are not yet the window
    // system's: the settings file stays as it was.
    if (shown_)
        SaveSettings();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    Form::closeEvent(event);
    // Closed during "Convert all" (Exit, the close box, the end of the
    // session): the file in hand is finished and the files written are made
    // durable, then the window goes.
    if (event->isAccepted()) {
        StopConvertingAll();
        convertAll_->StopAndWait();
        undo_->Wait();
    }
}

void TFormMain::SpeedButtonExitClick() {
    close();
}

void TFormMain::SpeedButtonFindClick() {
    FindPanel->Open(DirectoryListBox->Directory());
}

// ---------------------------------------------------------------- state

void TFormMain::SetPatchRoot(const std::string& directory) {
    if (directory == patchRoot_)
        return;
    patchRoot_ = directory;
    // The list calls back into SetPatchRoot with its own form of the path,
    // which may replace patchRoot_ while it works: hand it a copy.
    const std::string target = patchRoot_;
    DirectoryListBox->SetDirectory(target);
}

void TFormMain::SetCurrentFile(const std::string& name) {
    currentFile_ = name;
    HighlightCurrentFile();
    ShowCurrentFile(VersionBoxText(currentFile_, FileListBox->SelCount()));
}

void TFormMain::ShowCurrentFile(const std::string& versionText) {
    UpdateCaption();
    EditFileName->SetText(currentFile_);
    EditFileName->SetHint(currentFile_);
    versionText_ = versionText;
    EditVersion->SetText(versionText_);
    DetailsView->ShowFile(currentFile_);
}

void TFormMain::HighlightCurrentFile() {
    if (currentFile_ == FileListBox->FileName())
        return; // the list's own choice
    const std::size_t slash = currentFile_.find_last_of('/');
    const bool listed =
        slash != std::string::npos && FileListBox->ShowsDirectory(currentFile_.substr(0, slash));
    FileListBox->ShowChosen(listed ? currentFile_.substr(slash + 1) : std::string());
}

void TFormMain::UpdateCaption() {
    SetCaption(CaptionOf(baseTitle_, currentFile_));
}

// ---------------------------------------------------------------- settings

void TFormMain::LoadSettings() {
    // A key that is missing keeps what the window holds now.
    Settings defaults = CollectSettings();
    defaults.title = kDesignedCaption;
    ApplySettings(Settings::Read(ReadSettingsText(), defaults));
}

void TFormMain::ApplySettings(const Settings& settings) {
    // A patch directory that has gone (an unmounted disk, a deleted folder) is
    // reported, and the other settings are still applied: otherwise the saved
    // title and editor path would be written back empty at the end.
    GuardEvent([&] { SetPatchRoot(settings.patchRoot); });
    SetCaption(settings.title);
    modularExe_ = settings.modularExe;
    ApplySettingsBounds(settings);
    DetailsView->SetTextHeight(settings.detailsHeight);
    DetailsView->Map()->SetZoom(settings.mapZoom / double(Settings::kFitZoomPercent));
    undo_->limits = settings.journalLimits;
}

void TFormMain::ApplySettingsBounds(const Settings& settings) {
    const std::optional<int>& left = settings.left;
    const std::optional<int>& top = settings.top;
    const std::optional<int>& width = settings.width;
    const std::optional<int>& height = settings.height;
    if (Caption().empty())
        SetCaption(kUntitledCaption);

    const QSize screen = ScreenQuery::Current().PrimarySize();
    const WindowBounds bounds =
        ClampToScreen({left.value_or(0), top.value_or(0), width.value_or(0), height.value_or(0)},
                      screen.width(), screen.height());
    // Without a saved place the window system places the window; without a
    // saved size it opens at a size that shows the details and the map too.
    // The window's minimum size raises a size too small to use.
    if (left && top)
        move(bounds.left, bounds.top);
    const QSize firstStart = FirstStartSize(ScreenQuery::Current().AvailableSize(),
                                            QSize(kDesignedWidth, kDesignedHeight));
    if (!width || !height)
        SetClientSize(width ? ClientWidth() : firstStart.width(),
                      height ? ClientHeight() : firstStart.height());
    SetFrameSize(width ? std::optional(bounds.width) : std::nullopt,
                 height ? std::optional(bounds.height) : std::nullopt);
    SetColumnWidths(settings.leftPanel, settings.midPanel);
}

Settings TFormMain::CollectSettings() const {
    Settings settings;
    settings.patchRoot = patchRoot_;
    settings.title = baseTitle_;
    settings.modularExe = modularExe_;
    settings.left = Left();
    settings.top = Top();
    settings.width = Width();
    settings.height = Height();
    settings.leftPanel = PanelLeft->Width();
    settings.midPanel = PanelMid->Width();
    settings.detailsHeight = DetailsView->TextHeight();
    settings.mapZoom =
        static_cast<int>(std::lround(DetailsView->Map()->Zoom() * Settings::kFitZoomPercent));
    settings.journalLimits = undo_->limits;
    return settings;
}

void TFormMain::SaveSettings() {
    // The keys reach the file in one replacement of it: a crash cannot leave a
    // mix of old and new keys, and the file is written once, not once a key.
    const Settings settings = CollectSettings();
    WriteSettings([&settings](IniText& ini) { settings.Write(ini); });
}

// ---------------------------------------------------------------- layout

void TFormMain::AlignBrowserControls() {
    DriveComboBox->SetBounds(0, DriveComboBox->y(), PanelDrive->Width(), DriveComboBox->height());
    FilterComboBox->SetBounds(0, FilterComboBox->y(), PanelFilter->Width(),
                              FilterComboBox->height());
    EditFileName->SetBounds(0, EditFileName->y(), PanelFileName->Width(), EditFileName->height());
    EditVersion->SetBounds(0, EditVersion->y(), PanelRight->Width(), EditVersion->height());
    ConvertAllProgress->setGeometry(
        SpeedButtonCreateList->Left(), kProgressTop,
        std::max(SpeedButtonCreateList->Width(), PanelRight->Width() - 2 * kCommandMargin),
        ConvertAllProgress->NeededHeight());
    CommandStatus->setGeometry(ConvertAllProgress->x(), ConvertAllProgress->y(),
                               ConvertAllProgress->width(), CommandStatus->NeededHeight());
}

void TFormMain::AlignToolButtons() {
    const int barWidth = PanelTop->Width();
    SpeedButtonExit->SetLeft(barWidth - SpeedButtonExit->Width());
    SpeedButtonAbout->SetLeft(SpeedButtonExit->Left() - SpeedButtonAbout->Width());
    SpeedButtonOptions->SetLeft(SpeedButtonAbout->Left() - SpeedButtonOptions->Width());
}

void TFormMain::FormResize() {
    KeepColumnsInWindow();
    AlignBrowserControls();
    AlignToolButtons();
}

void TFormMain::UpdateMinimumSize() {
    int commandWidth = 0;
    int commandBottom = 0;
    for (const SpeedButton* button : {SpeedButtonConvertPatch210, SpeedButtonConvertpatch301,
                                      SpeedButtonConvertAll210, SpeedButtonCreateList}) {
        commandWidth = std::max(commandWidth, button->Left() + button->Width());
        commandBottom = std::max(commandBottom, button->Top() + button->Height());
    }
    PanelRight->setMinimumWidth(commandWidth + kCommandMargin);
    // The top bar holds "Edit" and "Find" where they were designed and the other three
    // against its right end, none over another.
    const int topBar = SpeedButtonFind->Left() + SpeedButtonFind->Width() +
                       SpeedButtonOptions->Width() + SpeedButtonAbout->Width() +
                       SpeedButtonExit->Width();
    // The browser's columns may collapse; the command column may not.
    const int bottom = Splitter1->width() + Splitter2->width() + PanelRight->minimumWidth();
    setMinimumSize(std::max(topBar, bottom), PanelTop->Height() + commandBottom + kCommandMargin);
}

void TFormMain::KeepColumnsInWindow() {
    SetColumnWidths(PanelLeft->Width(), PanelMid->Width());
}

void TFormMain::SetColumnWidths(int left, int mid) {
    const int room = std::max(0, PanelBottom->Width() - Splitter1->width() - Splitter2->width() -
                                     PanelRight->minimumWidth());
    // The middle column gives way first, then the left one.
    left = std::clamp(left, 0, room);
    mid = std::clamp(mid, 0, room - left);
    if (left != PanelLeft->Width())
        PanelLeft->SetWidth(left);
    if (mid != PanelMid->Width())
        PanelMid->SetWidth(mid);
}

void TFormMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    Form::FormKeyDown(key, modifiers);
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier)
        StopConvertingAll();
    if (key == Qt::Key_F5 && modifiers == Qt::NoModifier)
        Refresh();
}

void TFormMain::Refresh() {
    DirectoryListBox->Refresh();
    FileListBox->Relist();
    // A file that stayed may have changed on disk: it is read anew.
    if (!ConvertingAll() || !runShowsItsFile_)
        SetCurrentFile(FileListBox->FileName());
}

void TFormMain::FolderGone() {
    const std::string nearest = NearestExistingFolder(DirectoryListBox->Directory());
    SetPatchRoot(nearest);
}

void TFormMain::SplitterMoved() {
    AlignBrowserControls();
}

// ---------------------------------------------------------------- browser

void TFormMain::DirectoryListBoxChange() {
    ClearRunResult(); // it told of another folder's files
    SetPatchRoot(DirectoryListBox->Directory());
}

void TFormMain::FileListBoxChange() {
    // The user's choice (or a folder's new listing) takes the current file
    // from a run that showed its own.
    runShowsItsFile_ = false;
    SetCurrentFile(FileListBox->FileName());
}

void TFormMain::FileListBoxDblClick() {
    ClearRunResult();
    FileListBoxChange();
    ConvertPatch(currentFile_);
    SendToCurrentSlot(currentFile_);
}

// ---------------------------------------------------------------- patches

void TFormMain::ConvertPatch(const std::string& fileName) {
    if (fileName.empty())
        throw Error("Choose a patch first.");
    std::string undoRun;
    ConvertResult result{};
    try {
        result = ConvertPatchAsRun(fileName, ConvertOptions{}, "Kestrum: Convert patch " + fileName,
                                   undoRun);
    } catch (const FileError& error) {
        throw Error(FailureOnFile(error.what(), error.Reason(), fileName));
    }
    undo_->Offer(undoRun, LastPart(fileName) + " converted to 2.10");
    // Told as a failure: a command that goes on to the editor stops here.
    if (result.outcome == ConvertResult::Outcome::NotAPatch)
        throw Error(fileName + " is not a Nord Modular patch; it was left as it is.");
    ConversionsWritten();
    CommandStatus->ShowMessage(ConversionMessage(fileName, result.outcome));
}

// The version box shows the new version only now, read from the file as it
// was written.
void TFormMain::ConversionsWritten() {
    FileListBox->Marks().Renew();
    SetCurrentFile(currentFile_);
}

void TFormMain::ClearRunResult() {
    CommandStatus->Clear();
    if (!ConvertingAll())
        ConvertAllProgress->Clear();
}

void TFormMain::SpeedButtonConvertPatch210Click() {
    ClearRunResult();
    ConvertPatch(currentFile_);
}

void TFormMain::StopConvertingAll() {
    ConvertAllProgress->RequestStop();
}

void TFormMain::ShowConvertAllState(const ConvertAllState& state) {
    // Before the first file nothing of the run is shown.
    if (state.done == 0)
        return;
    if (runShowsItsFile_) {
        currentFile_ = state.path;
        HighlightCurrentFile();
        ShowCurrentFile(state.versionText);
    }
    ConvertAllProgress->ShowProgress(state.done, state.nameInHand);
}

void TFormMain::SpeedButtonConvertAll210Click() {
    // The names and their directory are taken now: the user may browse on while
    // the files are converted, and the command must still convert exactly the
    // files that were listed when it was chosen. Each file becomes the current
    // file by its full path, as a click makes it, so that Edit afterwards finds
    // the file that was converted.
    ConvertAllRun::Job job;
    job.directory = FileListBox->Directory();
    job.names = ListedNames(*FileListBox);
    // Each file in hand becomes the current file, one file highlighted: the
    // version box follows it.
    job.versionFollowsFiles = true;
    job.versionText = versionText_;
    runShowsItsFile_ = true;
    // The run's own rewrites are not changes for the lists to follow file by
    // file; they are listed again once at the end when any came.
    FileListBox->HoldWatch(true);
    DirectoryListBox->HoldWatch(true);
    CommandStatus->Clear();
    ConvertAllProgress->Start(static_cast<int>(job.names.size()));
    convertAll_->Start(std::move(job));
    UpdateCommands();
}

void TFormMain::ConvertAllEnded(const ConvertAllSummary& summary) {
    // The last file taken stays the current file, highlighted; the file the
    // run failed on shows the version it kept.
    ShowConvertAllState(summary.last);
    if (runShowsItsFile_ && summary.failure && summary.failure->path == currentFile_)
        ShowCurrentFile(VersionBoxText(currentFile_, FileListBox->SelCount()));
    runShowsItsFile_ = false;
    ConvertAllProgress->Finish(ResultLine(summary));
    undo_->Offer(summary.undoRun);
    FileListBox->HoldWatch(false);
    DirectoryListBox->HoldWatch(false);
    FileListBox->Marks().Renew();
    UpdateCommands();
    if (summary.failure)
        throw Error(FailureOnFile(summary.failure->message, summary.failure->reason,
                                  summary.failure->path));
}

void TFormMain::WritePatchList(const std::string& fileName) {
    const std::vector<std::string> names = ListedNames(*FileListBox);
    try {
        kestrum::WritePatchList(fileName, names);
    } catch (const IoError& error) {
        throw Error(ListFailure(fileName, SystemReason(error.code())));
    }
    CommandStatus->ShowMessage(ListWrittenMessage(fileName, names.size()));
}

void TFormMain::SpeedButtonCreateListClick() {
    ClearRunResult();
    const std::string directory = DirectoryListBox->Directory();
    SaveDialogList.directory = directory;
    SaveDialogList.fileName = LastPart(directory) + ".pchlist";
    const FileDialogResult answer = FileDialogs::Current().GetSaveFileName(SaveDialogList);
    if (!answer.accepted)
        return;
    SaveDialogList.filterIndex = answer.filterIndex;
    WritePatchList(answer.fileName);
}

// ---------------------------------------------------------------- editor

void TFormMain::RunEditor(const std::string& patchPath) {
    bool started = false;
    try {
        started = StartEditor(modularExe_, patchPath);
    } catch (...) {
        // Any failure to start means the editor's path is wrong: the location
        // dialog below is the answer, not a message.
        started = false;
    }
    if (!started)
        EditModularSettings();
}

void TFormMain::SendToCurrentSlot(const std::string& patchPath) {
    RunEditor(patchPath);
}

void TFormMain::PatchSendClick() {
    ClearRunResult();
    SendToCurrentSlot(currentFile_);
    // The send never fails (a failed start opens the location dialog), so the
    // current file always goes back to what the file-name box shows.
    SetCurrentFile(EditFileName->Text());
}

void TFormMain::SpeedButtonConvertpatch301Click() {
    ClearRunResult();
    ConvertPatch(currentFile_);
    SendToCurrentSlot(currentFile_);
}

void TFormMain::EditModularSettings() {
    claviaParams_->SetExeName(modularExe_);
    if (claviaParams_->ShowModal() == ModalResult::Ok)
        modularExe_ = claviaParams_->ExeName();
}

void TFormMain::SpeedButtonOptionsClick() {
    EditModularSettings();
}

void TFormMain::SpeedButtonAboutClick() {
    aboutBox_->ShowModal();
}

} // namespace kestrum
