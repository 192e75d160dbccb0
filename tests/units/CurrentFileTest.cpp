// What the window shows is always the current file, as it is on disk now: a
// table of user steps (choose, browse away, delete, rename, convert, a failed
// convert, Convert all, F5) against what the caption, the path box, the
// version box, the details and the list's highlight show after each.

#include "common/FakeDialogs.h"
#include "common/FakeFileSystem.h"
#include "common/FileListMarks.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/EditBox.h"
#include "widgets/FilterComboBox.h"
#include "widgets/FolderWatch.h"
#include "widgets/PatchDetailsView.h"
#include "widgets/ProgressStrip.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

using namespace kestrum;
using namespace kestrum::test;

namespace {

const std::string kTitle = "Kestrum - patch convertor";
// The texts the version box is expected to show. A new patch keeps its 3.0 when converted, and an
// old one gets 2.10, so the three can never be mistaken for each other after a step.
const std::string kOld = "Nord Modular patch 2.00";
const std::string kNew = "Nord Modular patch 3.0";
const std::string kConverted = "Nord Modular patch 2.10";

// One step of the user, or of another program, and what the window shows
// after it. `file` is relative to the workspace ("start/A.pch"), empty for
// none; `details` is the title the details show, "(choose)" for the words
// that ask for a file; `highlight` is the one chosen row, "(none)" for none.
struct Step {
    std::string action;
    std::string file;
    std::string version;
    std::string details;
    std::string highlight;
    // The default lets the rows of steps without an error leave this value out; an empty text
    // means that no error box may appear.
    std::string error = {}; // the error box's text, if one is shown
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Each scenario runs in a window of its own, and its steps build on one another. The first word of
// an action picks the branch in Act, so a new kind of step needs a branch there. With A.pch chosen
// and B.pch added, B.pch is the current file and the details show it, but the version box is empty
// and the highlight is "(several)". The texts used here must be defined above the table, which
// copies them when the program starts.
const Scenario kScenarios[] = {
    {"choose, then browse away and back",
     {{"choose A.pch", "start/A.pch", kOld, "A.pch", "A.pch"},
      {"browse elsewhere", "", "", "(choose)", "(none)"},
      {"choose X.pch", "elsewhere/X.pch", kNew, "X.pch", "X.pch"},
      {"browse start", "", "", "(choose)", "(none)"}}},
    {"several chosen, then a patch list",
     {{"choose A.pch", "start/A.pch", kOld, "A.pch", "A.pch"},
      {"also B.pch", "start/B.pch", "", "B.pch", "(several)"},
      {"filter all files", "", "", "(choose)", "(none)"},
      {"choose L.pchlist", "start/L.pchlist", "", "L.pchlist", "L.pchlist"},
      {"choose B.pch", "start/B.pch", kNew, "B.pch", "B.pch"}}},
    {"the chosen file deleted or renamed by another program",
     {{"choose A.pch", "start/A.pch", kOld, "A.pch", "A.pch"},
      {"delete A.pch", "", "", "(choose)", "(none)"},
      {"choose C.pch", "start/C.pch", kOld, "C.pch", "C.pch"},
      {"rename C.pch Z.pch", "", "", "(choose)", "(none)"},
      {"choose Z.pch", "start/Z.pch", kOld, "Z.pch", "Z.pch"}}},
    {"convert, and a failed convert",
     {{"convert", "", "", "(choose)", "(none)", "Choose a patch first."},
      {"choose A.pch", "start/A.pch", kOld, "A.pch", "A.pch"},
      {"convert read-only", "start/A.pch", kOld, "A.pch", "A.pch",
       "Stream write error in {start}/A.pch: Permission denied."},
      {"convert", "start/A.pch", kConverted, "A.pch", "A.pch"}}},
    {"Convert all: the last file stays current and highlighted",
     {{"choose A.pch", "start/A.pch", kOld, "A.pch", "A.pch"},
      {"convert all", "start/C.pch", kConverted, "C.pch", "C.pch"},
      {"choose A.pch", "start/A.pch", kConverted, "A.pch", "A.pch"}}},
    {"F5 after changes the watch has not told yet",
     {{"choose A.pch", "start/A.pch", kOld, "A.pch", "A.pch"},
      {"unwatched: convert A.pch, add N.pch", "start/A.pch", kOld, "A.pch", "A.pch"},
      {"F5", "start/A.pch", kConverted, "A.pch", "A.pch"},
      {"choose N.pch", "start/N.pch", kNew, "N.pch", "N.pch"}}},
    {"the folder shown is deleted",
     {{"browse start/sub", "", "", "(choose)", "(none)"},
      {"choose S.pch", "start/sub/S.pch", kOld, "S.pch", "S.pch"},
      {"delete the folder", "", "", "(choose)", "(none)"},
      {"choose B.pch", "start/B.pch", kNew, "B.pch", "B.pch"}}},
};

// Every write fails as on a read-only file.
class ReadOnlyFiles : public FakeFileSystem {
public:
    // Writes and renames are refused with EACCES, and 0 lets any other call go on, so the patch
    // can still be read. Renames are included because a rewrite may reach the patch by one.
    ReadOnlyFiles() {
        fail = [](const FileSystemCall& call, std::size_t) {
            return call.kind == FileSystemCall::Kind::Write ||
                           call.kind == FileSystemCall::Kind::Rename
                       ? EACCES
                       : 0;
        };
    }
};

// More than one chosen row is ruled out first, since ItemIndex names just one. The current row of
// a list need not be selected, so that is asked too before its name is given.
std::string Highlight(const FileListBox& list) {
    if (list.SelCount() > 1)
        return "(several)";
    const int row = list.ItemIndex();
    return row >= 0 && list.Selected(row) ? list.Item(row) : std::string("(none)");
}

// The details are read beside the window, so this waits until they are there. If they never come,
// the text returned matches no step, and the failed check says why.
std::string ShownDetails(const TFormMain& form) {
    if (!QTest::qWaitFor([&] { return !form.DetailsView->Reading(); }))
        return "(still reading)";
    const FileDetails& details = form.DetailsView->Details();
    return details.kind == FileDetails::Kind::Nothing ? "(choose)" : details.title;
}

// Splits at any white space, so "rename C.pch Z.pch" gives three words. An empty text gives none,
// and Act would then throw at its first word.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace

// Runs the table of steps and three single cases on the same set of files. Act carries out a step,
// and userSteps compares the window with what the table expects.
class CurrentFileTest : public WindowTestBase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void userSteps_data();
    void userSteps();
    void noFileChosen_atStart_captionIsTheTitleAlone();
    void failedListWrite_namesTheListItsFolderAndTheReason();
    void browsingAway_clearsTheResultOfARun();

private:
    void Act(TFormMain& form, const std::string& action);
    // Waits until the list has followed a change that another program made.
    static bool ListFollows(const std::function<bool()>& done);

    // Set while the list's watch is held back, from the "unwatched:" step to the F5 step that lets
    // it go, since each step is a call of Act of its own.
    bool held_ = false;
};

// Qt Test calls this before each test and each data row, so every scenario starts from untouched
// files. The base's init must come first, because ws is used right after it. In the start folder
// C.pch is the last patch by name, which is where "convert all" is expected to end.
void CurrentFileTest::init() {
    WindowTestBase::init();
    ws->Put("start/A.pch", OldPatch());
    ws->Put("start/B.pch", NewPatch());
    ws->Put("start/C.pch", OldPatch());
    ws->Put("start/L.pchlist", "1\r\nA.pch\r\n");
    ws->MakeDir("start/sub");
    ws->Put("start/sub/S.pch", OldPatch());
    ws->MakeDir("elsewhere");
    ws->Put("elsewhere/X.pch", NewPatch());
}

// One object serves all the tests: a scenario that failed before its F5 step would otherwise hand
// the flag on to the next.
void CurrentFileTest::cleanup() {
    held_ = false;
    WindowTestBase::cleanup();
}

bool CurrentFileTest::ListFollows(const std::function<bool()>& done) {
    // An upper bound, not a pause: the wait ends as soon as the condition holds. It is a multiple
    // of the watch's own delay, so it grows along if that delay is changed.
    return QTest::qWaitFor(done, 10 * FolderWatch::kDelayMs + 2000);
}

// The order of the branches matters. "delete the folder" is tested before the deletion of a file,
// and a lone "convert" before the forms with a second word, because at(1) throws when there is
// none. A failed check in here leaves Act only, so the caller has to ask whether the test has
// failed.
void CurrentFileTest::Act(TFormMain& form, const std::string& action) {
    const std::vector<std::string> words = Words(action);
    const std::string& verb = words.at(0);
    FileListBox& list = *form.FileListBox;
    const auto start = [&](const std::string& name) { return ws->Start() + "/" + name; };
    const auto listed = [&list](const std::string& name) {
        for (int row = 0; row < list.Count(); ++row) {
            if (list.Item(row) == name)
                return true;
        }
        return false;
    };
    if (verb == "choose") {
        QVERIFY(ClickFile(list, words.at(1)));
    } else if (verb == "also") {
        QVERIFY(ClickFile(list, words.at(1), Qt::ControlModifier));
    } else if (verb == "filter") {
        // Setting the index in code does not send activated, which Qt keeps for a choice by the
        // user, so the signal is sent by hand.
        form.FilterComboBox->setCurrentIndex(1); // as the user picks "All files"
        emit form.FilterComboBox->activated(1);
    } else if (verb == "browse") {
        form.DirectoryListBox->SetDirectory(ws->Root() + "/" + words.at(1));
    } else if (verb == "delete" && words.at(1) == "the") {
        // The folder is taken from the list, so it is the one shown at that moment. With start/sub
        // gone, the list must move up to start.
        std::filesystem::remove_all(list.Directory());
        QVERIFY(ListFollows([&] { return list.Directory() == ws->Start(); }));
    } else if (verb == "delete") {
        // The removal itself must succeed, or the wait after it would run to its limit and blame
        // the list.
        QCOMPARE(std::remove(start(words.at(1)).c_str()), 0);
        QVERIFY(ListFollows([&] { return !listed(words.at(1)); }));
    } else if (verb == "rename") {
        QCOMPARE(std::rename(start(words.at(1)).c_str(), start(words.at(2)).c_str()), 0);
        QVERIFY(ListFollows([&] { return listed(words.at(2)); }));
    } else if (verb == "convert" && words.size() == 1) {
        Click(form.SpeedButtonConvertPatch210);
    } else if (verb == "convert" && words.at(1) == "read-only") {
        // The marks finish first, so that they do not meet the change of file system. settle is
        // declared after readOnly and so is destroyed before it, and both end with this branch:
        // the plain "convert" that follows can write again.
        QVERIFY(MarksSettled(list));
        ReadOnlyFiles readOnly;
        MarksSettleAtEnd settle(list);
        Click(form.SpeedButtonConvertPatch210);
        // The details may be read anew after the failed conversion; that reading ends while
        // readOnly is still there.
        QVERIFY(QTest::qWaitFor([&] { return !form.DetailsView->Reading(); }));
    } else if (verb == "convert") {
        QVERIFY(ConvertAll(form));
    } else if (verb == "unwatched:") {
        // Another program converts A.pch and adds N.pch; the watch waits, as
        // it may on a network folder that tells nothing.
        list.HoldWatch(true);
        held_ = true;
        // The file changes on disk but the list is told nothing, so the step expects the old
        // version still to be shown.
        WriteFile(start("A.pch"), "[Header]\r\nVersion=" + kConverted + "\r\n");
        WriteFile(start("N.pch"), NewPatch());
    } else if (verb == "F5") {
        QWidget* focus = form.focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &form, Qt::Key_F5);
        // The watch is let go only after the key was pressed, so the new state comes from F5 and
        // not from the watch. The exchange clears the flag in the same step, and an F5 without a
        // hold leaves the watch alone.
        if (std::exchange(held_, false))
            list.HoldWatch(false);
    } else {
        // A misspelt action in the table fails here instead of passing as a step that did nothing.
        QFAIL(("unknown step: " + action).c_str());
    }
}

void CurrentFileTest::userSteps_data() {
    QTest::addColumn<int>("scenario");
    // A row carries the scenario's index, as an int needs no registration as a Qt type. The
    // scenario's name becomes the row's name in the test's output.
    for (std::size_t i = 0; i < std::size(kScenarios); ++i)
        QTest::newRow(kScenarios[i].name) << static_cast<int>(i);
}

void CurrentFileTest::userSteps() {
    QFETCH(int, scenario);
    TFormMain& form = ws->Open();
    for (const Step& step : kScenarios[scenario].steps) {
        // The messages pile up over the steps, so the count before a step tells whether the last
        // one is new. An error box the table does not expect fails the step as well.
        const std::size_t errorsBefore = errors->shown.size();
        Act(form, step.action);
        if (QTest::currentTestFailed())
            return;
        const std::string path = step.file.empty() ? std::string() : ws->Root() + "/" + step.file;
        const std::string where = "after \"" + step.action + "\"";
        QVERIFY2(form.CurrentFile() == path, (where + ": " + form.CurrentFile()).c_str());
        QVERIFY2(form.Caption() == (path.empty() ? kTitle : kTitle + " | " + path),
                 (where + ": " + form.Caption()).c_str());
        QVERIFY2(form.EditFileName->Text() == path,
                 (where + ": " + form.EditFileName->Text()).c_str());
        QVERIFY2(form.EditVersion->Text() == step.version,
                 (where + ": " + form.EditVersion->Text()).c_str());
        const std::string details = ShownDetails(form);
        QVERIFY2(details == step.details, (where + ": " + details).c_str());
        const std::string highlight = Highlight(*form.FileListBox);
        QVERIFY2(highlight == step.highlight, (where + ": " + highlight).c_str());
        std::string error = step.error;
        // The workspace's path is known only at run time, so "{start}", 7 characters long, is
        // replaced here: "{start}/A.pch" becomes the full path of that patch.
        if (const std::size_t at = error.find("{start}"); at != std::string::npos)
            error.replace(at, 7, ws->Start());
        const std::string shown =
            errors->shown.size() > errorsBefore ? errors->shown.back().message : std::string();
        QVERIFY2(shown == error, (where + ": " + shown).c_str());
    }
}

void CurrentFileTest::noFileChosen_atStart_captionIsTheTitleAlone() {
    TFormMain& form = ws->Open();
    QCOMPARE(form.Caption(), kTitle);
    QCOMPARE(form.EditFileName->Text(), std::string());
    QCOMPARE(form.EditVersion->Text(), std::string());
    QCOMPARE(ShownDetails(form), std::string("(choose)"));
}

void CurrentFileTest::failedListWrite_namesTheListItsFolderAndTheReason() {
    TFormMain& form = ws->Open();
    FakeFileDialogs dialogs;
    // The folder "gone" is never made, so creating the list must fail. The name is set before the
    // click, because the dialog is asked for it during the click.
    dialogs.SetNextFileName(ws->Root() + "/gone/list.pchlist");
    Click(form.SpeedButtonCreateList);
    QCOMPARE(errors->shown.size(), std::size_t(1));
    QCOMPARE(errors->shown[0].message, "Cannot create the list list.pchlist in " + ws->Root() +
                                           "/gone: No such file or directory.");
}

void CurrentFileTest::browsingAway_clearsTheResultOfARun() {
    TFormMain& form = ws->Open();
    QVERIFY(ConvertAll(form));
    // The result has to be there first; otherwise its being empty after the change of folder would
    // prove nothing.
    QVERIFY(!form.ConvertAllProgress->Result().empty());
    form.DirectoryListBox->SetDirectory(ws->Root() + "/elsewhere");
    QCOMPARE(form.ConvertAllProgress->Result(), std::string());
}

QTEST_MAIN(CurrentFileTest)
#include "CurrentFileTest.moc"
