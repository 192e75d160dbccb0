// The real program, started as the desktop starts it: it ends normally, with
// its settings saved, when the session ends (SIGTERM, SIGHUP) or the user
// interrupts it (SIGINT), and it ignores any arguments.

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
};

void ProgramTest::endOfSession_closesTheWindowAndSavesTheSettings_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringList();
    QTest::newRow("SIGHUP") << int(SIGHUP) << QStringList();
    QTest::newRow("SIGINT") << int(SIGINT) << QStringList();
    QTest::newRow("arguments are ignored")
        << int(SIGTERM) << QStringList{"--convert", "/nowhere", "x.pch"};
}

void ProgramTest::endOfSession_closesTheWindowAndSavesTheSettings() {
    QFETCH(int, signalNumber);
    QFETCH(QStringList, arguments);
    Workspace ws;
    const std::string program = ws.Root() + "/bin/Kestrum";
    QVERIFY(QFile::copy(KESTRUM_BIN_DIR "/Kestrum", QString::fromStdString(program)));
    const std::string patches = ws.MakeDir("patches");
    ws.WriteIni("PatchRoot=" + patches + "\r\nTitle=Session\r\n");

    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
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

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
