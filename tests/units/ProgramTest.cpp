// The real program, started as the desktop starts it: it ends normally, with
// its settings saved, when the session ends (SIGTERM, SIGHUP) or the user
// interrupts it (SIGINT), also when it was opened at a folder and while one of
// its modal windows is open. It answers --version, --help and options it does
// not know without a display.

#include "common/Workspace.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <optional>
#include <sys/types.h>

using namespace kestrum::test;

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void endOfSession_closesTheWindowAndSavesTheSettings_data();
    void endOfSession_closesTheWindowAndSavesTheSettings();
    void versionHelpAndMistakes_needNoDisplay();
    void unknownOption_isAMistake();
    void endOfSession_withAModalWindowOpen_endsAndSavesTheSettings_data();
    void endOfSession_withAModalWindowOpen_endsAndSavesTheSettings();
    void endOfSession_duringStartUp_endsAndLeavesTheSettingsAsTheyWere();
    void endOfSession_duringConvertAll_endsInOrderAndSavesTheSettings();
};

namespace {

// Starts `program` in `directory` with `signalNumber` held back until the
// program watches for it, so that it cannot arrive before and kill it outright.
void Start(QProcess& process, const std::string& program, const QStringList& arguments,
           const std::string& directory, int signalNumber) {
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(directory));
    process.setChildProcessModifier([signalNumber] {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, signalNumber);
        sigprocmask(SIG_BLOCK, &mask, nullptr);
    });
    process.start();
}

// The title of the window the program reports open (its line "open: TITLE");
// nothing when the program ends or stays silent.
std::optional<QString> OpenedWindow(QProcess& process) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && process.state() == QProcess::Running) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith("open: ") || line == "open:")
                return line.mid(6);
        }
        process.waitForReadyRead(1000);
    }
    return std::nullopt;
}

// Sends `signalNumber` and waits for the program to end normally.
void EndWithSignal(QProcess& process, int signalNumber) {
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    QVERIFY2(process.waitForFinished(60000), "the program did not end with the session");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// The settings file begins with `settings` (the section and the first keys)
// and holds the designed width of the middle column.
void ExpectSettings(const std::string& iniPath, const std::string& settings) {
    const std::string ini = ReadFile(iniPath);
    QVERIFY2(ini.starts_with(settings), ini.c_str());
    QVERIFY2(ini.find("\r\nMidPanel=184\r\n") != std::string::npos, ini.c_str());
}

} // namespace

void ProgramTest::endOfSession_closesTheWindowAndSavesTheSettings_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("openedFolder"); // relative to the start directory
    QTest::newRow("SIGTERM") << int(SIGTERM) << QString();
    QTest::newRow("SIGHUP") << int(SIGHUP) << QString();
    QTest::newRow("SIGINT") << int(SIGINT) << QString();
    QTest::newRow("opened at a folder") << int(SIGTERM) << QStringLiteral("../other");
}

void ProgramTest::endOfSession_closesTheWindowAndSavesTheSettings() {
    QFETCH(int, signalNumber);
    QFETCH(QString, openedFolder);
    Workspace ws;
    const std::string program = ws.Root() + "/bin/Kestrum";
    QVERIFY(QFile::copy(KESTRUM_BIN_DIR "/Kestrum", QString::fromStdString(program)));
    const std::string saved = ws.MakeDir("patches");
    const std::string other = ws.MakeDir("other");
    ws.WriteIni("PatchRoot=" + saved + "\r\nTitle=Session\r\n");
    const std::string patches = openedFolder.isEmpty() ? saved : other;

    QProcess process;
    Start(process, program, openedFolder.isEmpty() ? QStringList() : QStringList{openedFolder},
          ws.Start(), signalNumber);
    QVERIFY(process.waitForStarted());
    EndWithSignal(process, signalNumber);
    ExpectSettings(ws.Ini(), "[Settings]\r\nPatchRoot=" + patches +
                                 "\r\nTitle=Session\r\nModularExe=\r\nLeft=");
}

void ProgramTest::versionHelpAndMistakes_needNoDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const char* option : {"--version", "--help"}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KESTRUM_BIN_DIR "/Kestrum"), {QString::fromLatin1(option)});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.startsWith(option == std::string("--version") ? "Kestrum 1." : "Usage: "),
                 qPrintable(out));
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }
    // A mistake too is answered before Qt would need a display.
    QProcess mistaken;
    mistaken.setProcessEnvironment(environment);
    mistaken.start(QStringLiteral(KESTRUM_BIN_DIR "/Kestrum"), {QStringLiteral("--bogus")});
    QVERIFY(mistaken.waitForFinished(60000));
    QCOMPARE(mistaken.exitStatus(), QProcess::NormalExit);
    QCOMPARE(mistaken.exitCode(), 2);
    QCOMPARE(mistaken.readAllStandardError(),
             QByteArray("Kestrum: unknown option '--bogus'\n"
                        "Try 'Kestrum --help' for more information.\n"));
    QCOMPARE(mistaken.readAllStandardOutput(), QByteArray());
}

void ProgramTest::unknownOption_isAMistake() {
    Workspace ws;
    const std::string program = ws.Root() + "/bin/Kestrum";
    QVERIFY(QFile::copy(KESTRUM_BIN_DIR "/Kestrum", QString::fromStdString(program)));
    QProcess process;
    process.start(QString::fromStdString(program), {QStringLiteral("--convert")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("Kestrum: unknown option '--convert'\n"));
    QVERIFY(!FileExists(ws.Ini()));
}

void ProgramTest::endOfSession_withAModalWindowOpen_endsAndSavesTheSettings_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("title");
    QTest::newRow("About box") << "about" << int(SIGTERM) << "";
    QTest::newRow("editor location dialog")
        << "options" << int(SIGTERM) << "Modular editor settings";
    QTest::newRow("its file dialog") << "browse" << int(SIGHUP) << "Select modular editor";
    QTest::newRow("patch list save dialog") << "save-list" << int(SIGINT) << "Save As";
    QTest::newRow("error box") << "error" << int(SIGTERM) << "Kestrum";
}

// The window is open, the program waits for the user; the end of the session
// ends the window, then the program, which saves its settings on the way.
void ProgramTest::endOfSession_withAModalWindowOpen_endsAndSavesTheSettings() {
    QFETCH(QString, window);
    QFETCH(int, signalNumber);
    QFETCH(QString, title);
    Workspace ws;
    const std::string patches = ws.MakeDir("patches");
    ws.WriteIni("PatchRoot=" + patches + "\r\nTitle=Session\r\nModularExe=/opt/nm/editor\r\n");

    QProcess process;
    Start(process, KESTRUM_TESTS_DIR "/units_open_window_program",
          {QString::fromStdString(ws.Root() + "/bin/Kestrum"), window}, ws.Start(), signalNumber);
    QVERIFY(process.waitForStarted());
    const std::optional<QString> opened = OpenedWindow(process);
    QVERIFY2(opened.has_value(), "the window did not open");
    QCOMPARE(*opened, title);
    EndWithSignal(process, signalNumber);
    ExpectSettings(ws.Ini(), "[Settings]\r\nPatchRoot=" + patches +
                                 "\r\nTitle=Session\r\nModularExe=/opt/nm/editor\r\nLeft=");
}

// A saved patch directory that has gone is reported in a box while the program
// starts; the end of the session then ends the box and the program before the
// window was ever shown, and the settings stay as they were.
void ProgramTest::endOfSession_duringStartUp_endsAndLeavesTheSettingsAsTheyWere() {
    Workspace ws;
    const std::string saved = "[Settings]\r\nPatchRoot=" + ws.Root() +
                              "/gone\r\nTitle=Session\r\nModularExe=/opt/nm/editor\r\n";
    WriteFile(ws.Ini(), saved);

    QProcess process;
    Start(process, KESTRUM_TESTS_DIR "/units_open_window_program",
          {QString::fromStdString(ws.Root() + "/bin/Kestrum"), "none"}, ws.Start(), SIGTERM);
    QVERIFY(process.waitForStarted());
    const std::optional<QString> opened = OpenedWindow(process);
    QVERIFY2(opened.has_value(), "the box did not open");
    QCOMPARE(*opened, QString("Kestrum"));
    EndWithSignal(process, SIGTERM);
    QCOMPARE(ReadFile(ws.Ini()), saved);
}

// SIGTERM while "Convert all" runs beside the window: the file in hand is
// finished and what was written is made durable, no temporary file is left,
// every patch is whole (old or converted), and the settings are saved.
void ProgramTest::endOfSession_duringConvertAll_endsInOrderAndSavesTheSettings() {
    Workspace ws;
    const std::string patches = ws.MakeDir("patches");
    constexpr int kCount = 3000;
    const std::string old = OldPatch();
    for (int i = 0; i < kCount; ++i)
        WriteFile(patches + "/p" + std::to_string(10000 + i) + ".pch", old);
    ws.WriteIni("PatchRoot=" + patches + "\r\nTitle=Session\r\nModularExe=/opt/nm/editor\r\n");

    QProcess process;
    Start(process, KESTRUM_TESTS_DIR "/units_open_window_program",
          {QString::fromStdString(ws.Root() + "/bin/Kestrum"), "convert-all"}, ws.Start(), SIGTERM);
    QVERIFY(process.waitForStarted());
    const std::optional<QString> opened = OpenedWindow(process);
    QVERIFY2(opened.has_value(), "the run did not start");
    QCOMPARE(*opened, QString("running"));
    EndWithSignal(process, SIGTERM);
    ExpectSettings(ws.Ini(), "[Settings]\r\nPatchRoot=" + patches +
                                 "\r\nTitle=Session\r\nModularExe=/opt/nm/editor\r\nLeft=");
    QCOMPARE(HiddenFileCount(patches), 0);
    int converted = 0;
    for (int i = 0; i < kCount; ++i) {
        const std::string text = ReadFile(patches + "/p" + std::to_string(10000 + i) + ".pch");
        QVERIFY(text == old || IsConverted(patches + "/p" + std::to_string(10000 + i) + ".pch"));
        converted += text == old ? 0 : 1;
    }
    QVERIFY(converted > 0);
}

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
