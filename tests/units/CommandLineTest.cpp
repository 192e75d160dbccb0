// Kestrum's command line: what it asks for, the answers given without a
// window, and opening the browser at a PATH as a file manager's "Open with"
// does; and how the program names itself to the desktop.

#include "units/CommandLine.h"

#include "common/FakeDialogs.h"
#include "common/WindowTestBase.h"
#include "common/Workspace.h"
#include "logo/KestrumArt.h"
#include "support/Error.h"
#include "units/DesktopIdentity.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/EditBox.h"
#include "widgets/FilterComboBox.h"

#include <QGuiApplication>
#include <cstdio>

using namespace kestrum;
using namespace kestrum::test;

// Checks how the program starts, first turning arguments into a StartRequest and then acting on
// one. The parse test feeds ParseStartArguments from a table, and the two metatype declarations
// let that table carry its list and action columns. The answers test hands ready-made requests to
// AnswerWithoutWindow and reads back what reached two temporary streams. The open tests put files
// in the workspace, open the window and only then pass a path to OpenStartPath, judging it by what
// the form's boxes show.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(StartRequest::Action)

namespace {

// What a FILE* received, read back as text.
class CapturedStream {
public:
    // A temporary file is removed by the C library when it is closed, so the fclose in the
    // destructor is the whole cleanup.
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    // A copy would be a second owner and close the same FILE* twice.
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::FILE* File() { return file_; }
    // Flushes before rewinding, because a stream that was written to must be flushed or
    // repositioned before it is read. Reading leaves the position at the end.
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        // The int keeps EOF apart from a 0xFF byte, which a char could not.
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* file_;
};

} // namespace

class CommandLineTest : public WindowTestBase {
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: parse() runs once for each row that parse_data() adds.
    void parse_data();
    void parse();
    void answers_helpVersionAndMistakes();

    void openFolder_browsesThere();
    void openPatch_browsesToItsFolderAndChoosesIt();
    void openPatchList_changesTheFilterToOneThatListsIt();
    void openHiddenFile_showsItsFolderWithNothingChosen();
    void openMissingPath_raisesAnErrorAndLeavesTheBrowser();

    void identity_desktopEntryNameAndIcon();
};

void CommandLineTest::parse_data() {
    using Action = StartRequest::Action;
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<Action>("action");
    // One column serves both outcomes: the error text for UsageError, the path for the other
    // actions, empty where no PATH is kept.
    QTest::addColumn<QString>("pathOrError");
    const auto row = [](const char* name, std::vector<std::string> arguments, Action action,
                        const char* pathOrError) {
        QTest::newRow(name) << arguments << action << QString::fromUtf8(pathOrError);
    };
    row("nothing", {}, Action::Run, "");
    row("absolutePath", {"/a/Bass.pch"}, Action::Run, "/a/Bass.pch");
    // parse() passes "/w" as the working directory, so "sub/Bass.pch" becomes "/w/sub/Bass.pch",
    // while the absolute path above stays as it is.
    row("relativePath", {"sub/Bass.pch"}, Action::Run, "/w/sub/Bass.pch");
    row("dashIsAPath", {"-"}, Action::Run, "/w/-");
    row("doubleDashEndsOptions", {"--", "-odd.pch"}, Action::Run, "/w/-odd.pch");
    // "xcb" belongs to -platform. The empty path shows it was skipped along with its option and
    // not taken for a PATH.
    row("versionAfterQtOptions", {"-platform", "xcb", "--version"}, Action::ShowVersion, "");
    // Reading stops at --version: "x" does not become the path and -h does not change the action.
    row("firstOfHelpAndVersionWins", {"--version", "x", "-h"}, Action::ShowVersion, "");
    row("helpLeavesAMistakeAfterItUnread", {"-h", "--bogus"}, Action::ShowHelp, "");
    row("beginningOfVersion", {"--vers"}, Action::ShowVersion, "");
    row("versionAfterDoubleDashIsAPath", {"--", "--version"}, Action::Run, "/w/--version");
    // Qt's own options are stepped over in each spelling: value in the next argument, two dashes,
    // value after "=", and a flag without a value. Taking "b" as the value of -reverse would lose
    // the PATH.
    row("qtOptionAndItsValueAnywhere", {"/a", "-style", "fusion"}, Action::Run, "/a");
    row("qtOptionWithTwoDashes", {"--platform", "offscreen", "b"}, Action::Run, "/w/b");
    row("qtOptionWithEquals", {"-stylesheet=x.qss", "b"}, Action::Run, "/w/b");
    row("qtFlag", {"-reverse", "b"}, Action::Run, "/w/b");
    row("unknownOption", {"--convert", "/x"}, Action::UsageError, "unknown option '--convert'");
    row("unknownLetter", {"-q"}, Action::UsageError, "unknown option '-q'");
    row("valueToHelp", {"--help=all"}, Action::UsageError,
        "option '--help' doesn't allow an argument");
    row("twoPaths", {"/a", "/b"}, Action::UsageError, "only one PATH can be opened");
    // An empty argument is a mistake, unlike no argument at all, which runs with an empty path.
    row("emptyPath", {""}, Action::UsageError, "the PATH is empty");
}

void CommandLineTest::parse() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(StartRequest::Action, action);
    QFETCH(QString, pathOrError);
    const StartRequest request = ParseStartArguments(arguments, "/w");
    QCOMPARE(request.action, action);
    if (action == StartRequest::Action::UsageError)
        QCOMPARE(request.error, pathOrError.toStdString());
    else
        QCOMPARE(request.path, pathOrError.toStdString());
}

void CommandLineTest::answers_helpVersionAndMistakes() {
    // The version is read from the built program, since the executable running here is the test.
    ReadVersionInfo(KESTRUM_BIN_DIR "/Kestrum");
    const auto answer = [](StartRequest::Action action, std::string& out, std::string& err) {
        CapturedStream outStream, errStream;
        StartRequest request;
        request.action = action;
        // The error is set for every action, so the empty err after version and help also proves
        // that only a usage error prints it.
        request.error = "unknown option '-q'";
        const int status = AnswerWithoutWindow(request, outStream.File(), errStream.File());
        out = outStream.Text();
        err = errStream.Text();
        return status;
    };
    std::string out, err;
    QCOMPARE(answer(StartRequest::Action::ShowVersion, out, err), 0);
    QVERIFY2(out.starts_with("Kestrum " KESTRUM_VERSION "\nCopyright (C) ") &&
                 out.find("\nLicense GPLv3+: GNU GPL version 3 or later") != std::string::npos,
             out.c_str());
    QCOMPARE(err, std::string());

    QCOMPARE(answer(StartRequest::Action::ShowHelp, out, err), 0);
    QVERIFY(out.starts_with("Usage: Kestrum [PATH]\n"));
    QCOMPARE(err, std::string());

    // A mistake gives status 2 and leaves standard output empty, so a script reading it gets no
    // message as data.
    QCOMPARE(answer(StartRequest::Action::UsageError, out, err), 2);
    QCOMPARE(out, std::string());
    QCOMPARE(err, std::string("Kestrum: unknown option '-q'\n"
                              "Try 'Kestrum --help' for more information.\n"));
}

void CommandLineTest::openFolder_browsesThere() {
    const std::string patches = ws->MakeDir("patches");
    ws->Put("patches/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    OpenStartPath(form, patches);
    QCOMPARE(form.PatchRoot(), patches);
    QCOMPARE(form.DirectoryListBox->Directory(), patches);
    QCOMPARE(form.FileListBox->Count(), 1);
    // A folder is only browsed to: its one patch is listed but not chosen.
    QCOMPARE(form.FileListBox->SelCount(), 0);
}

void CommandLineTest::openPatch_browsesToItsFolderAndChoosesIt() {
    const std::string patches = ws->MakeDir("patches");
    ws->Put("patches/A Lead.pch", NewPatch());
    const std::string bass = ws->Put("patches/Bass.pch", OldPatch());
    TFormMain& form = ws->Open();
    OpenStartPath(form, bass);
    QCOMPARE(form.PatchRoot(), patches);
    // "A Lead.pch" takes index 0, so index 1 shows that the file was found by name and not just
    // picked as the first.
    QCOMPARE(form.FileListBox->ItemIndex(), 1);
    QCOMPARE(form.FileListBox->SelCount(), 1);
    QCOMPARE(form.EditFileName->Text(), bass);
    QCOMPARE(form.CurrentFile(), bass);
    QCOMPARE(form.EditVersion->Text(), std::string("Nord Modular patch 2.00"));
    QVERIFY(errors->shown.empty());
}

void CommandLineTest::openPatchList_changesTheFilterToOneThatListsIt() {
    ws->MakeDir("patches");
    ws->Put("patches/Bass.pch", OldPatch());
    const std::string list = ws->Put("patches/patches.pchlist", "1\r\nBass.pch\r\n");
    TFormMain& form = ws->Open();
    QCOMPARE(form.FilterComboBox->ItemIndex(), 0);
    OpenStartPath(form, list);
    // The first filter does not list a .pchlist, so entry 1 with its mask "*.*" must be chosen
    // before the file can be.
    QCOMPARE(form.FilterComboBox->ItemIndex(), 1);
    QCOMPARE(form.FileListBox->Mask(), std::string("*.*"));
    QCOMPARE(form.CurrentFile(), list);
}

void CommandLineTest::openHiddenFile_showsItsFolderWithNothingChosen() {
    const std::string patches = ws->MakeDir("patches");
    ws->Put("patches/Bass.pch", OldPatch());
    const std::string hidden = ws->Put("patches/.Backup.pch", OldPatch());
    TFormMain& form = ws->Open();
    OpenStartPath(form, hidden);
    QCOMPARE(form.PatchRoot(), patches);
    // Two files are in the folder and one is listed: the hidden file stays out of the list, so
    // there is no row to select.
    QCOMPARE(form.FileListBox->Count(), 1);
    QCOMPARE(form.FileListBox->SelCount(), 0);
}

void CommandLineTest::openMissingPath_raisesAnErrorAndLeavesTheBrowser() {
    TFormMain& form = ws->Open();
    const std::string missing = ws->Root() + "/gone/Bass.pch";
    try {
        OpenStartPath(form, missing);
        QFAIL("no error raised");
    } catch (const Error& error) {
        QCOMPARE(std::string(error.what()), "Cannot open " + missing + ": File not found");
    }
    // The failed open must leave the directory where the window started, not at "gone" or halfway
    // there.
    QCOMPARE(form.DirectoryListBox->Directory(), ws->Start());
}

void CommandLineTest::identity_desktopEntryNameAndIcon() {
    IdentifyToDesktop();
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("kestrum"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("kestrum"));
    const QIcon icon = QGuiApplication::windowIcon();
    QCOMPARE(icon.availableSizes().size(), 6);
    // QImage comparison takes the format into account, so the pixmap's image is first brought to
    // the one expected of the drawn icon.
    QCOMPARE(icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             art::DrawIcon(32));
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
