// The real program, started as the desktop starts it: it ends normally, with
// its settings saved, when the session ends (SIGTERM, SIGHUP) or the user
// interrupts it (SIGINT), also when it was opened at a folder. It answers
// --version and --help without a display, and refuses options it does not know.

#include "Workspace.h"

#include <QProcess>
#include <csignal>
#include <sys/types.h>

using namespace kestrum::test;

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void endOfSession_closesTheWindowAndSavesTheSettings_data();
    void endOfSession_closesTheWindowAndSavesTheSettings();
    void versionAndHelp_needNoDisplay();
    void unknownOption_isAMistake();
};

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
    process.setProgram(QString::fromStdString(program));
    if (!openedFolder.isEmpty())
        process.setArguments({openedFolder});
    process.setWorkingDirectory(QString::fromStdString(ws.Start()));
    // The signal is held back until the program watches for it, so that it
    // cannot arrive before and kill the program outright.
    process.setChildProcessModifier([signalNumber] {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, signalNumber);
        sigprocmask(SIG_BLOCK, &mask, nullptr);
    });
    process.start();
    QVERIFY(process.waitForStarted());
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const std::string ini = ReadWholeFile(ws.Ini());
    QVERIFY2(ini.starts_with("[Settings]\r\nPatchRoot=" + patches +
                             "\r\nTitle=Session\r\nModularExe=\r\nLeft="),
             ini.c_str());
    QVERIFY(ini.find("\r\nMidPanel=184\r\n") != std::string::npos);
}

void ProgramTest::versionAndHelp_needNoDisplay() {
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

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
