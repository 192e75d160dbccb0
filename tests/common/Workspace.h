#pragma once
// A private folder for one test: the settings file of a program "installed" in
// bin/, the user's settings folder (config/, as $XDG_CONFIG_HOME), a start
// directory that becomes the current directory, the user's cache folder
// (cache/, as $XDG_CACHE_HOME, where the archive index lives), and helpers to read and write
// the files there. The windows are built on demand.

#include "common/Fixtures.h"
#include "common/RecordingLauncher.h"
#include "common/TestFiles.h"
#include "units/FrmAbout.h"
#include "units/FrmClaPm.h"
#include "units/FrmMain.h"
#include "units/Globals.h"
#include "widgets/ErrorReport.h"
#include "widgets/FileListBox.h"
#include "widgets/SpeedButton.h"

#include <QDir>
#include <QtTest>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrum::test {

inline bool FileExists(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

// A patch older than 2.10 and one of 3.0, from our fixtures.
inline std::string OldPatch() {
    return ReadFile(FixturePath("patches/Music Box 2.00.pch").string());
}
inline std::string NewPatch() {
    return ReadFile(FixturePath("patches/Sweep 3.0.pch").string());
}
inline bool IsConverted(const std::string& path) {
    return ReadFile(path).find("Version=Nord Modular patch 2.10\r\n") != std::string::npos;
}

// The three windows as main() builds them; destroyed in the reverse order, the
// main window last (which saves the settings).
struct Windows {
    TFormMain main;
    TFormAbout about;
    TFormClaviaParams params;
    Windows() {
        main.SetAboutBox(&about);
        main.SetEditorSettingsDialog(&params);
    }
};

class Workspace {
public:
    Workspace() : previousDirectory_(QDir::currentPath()) {
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
            previousConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        if (qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
            previousCacheHome_ = qgetenv("XDG_CACHE_HOME");
        root_ = temp_.Path();
        QDir(QString::fromStdString(root_)).mkpath("bin");
        start_ = MakeDir("start");
        InitProgramPaths(root_ + "/bin/Kestrum");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root_ + "/config"));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(root_ + "/cache"));
        QDir::setCurrent(QString::fromStdString(start_));
    }
    ~Workspace() {
        windows.reset();
        QDir::setCurrent(previousDirectory_);
        if (previousConfigHome_)
            qputenv("XDG_CONFIG_HOME", *previousConfigHome_);
        else
            qunsetenv("XDG_CONFIG_HOME");
        if (previousCacheHome_)
            qputenv("XDG_CACHE_HOME", *previousCacheHome_);
        else
            qunsetenv("XDG_CACHE_HOME");
    }

    const std::string& Root() const { return root_; }
    const std::string& Start() const { return start_; }
    std::string Ini() const { return root_ + "/bin/Kestrum.INI"; }
    std::string UserIni() const { return root_ + "/config/kestrum/Kestrum.INI"; }

    std::string MakeDir(const std::string& relative) {
        QDir(QString::fromStdString(root_)).mkpath(QString::fromStdString(relative));
        return root_ + "/" + relative;
    }
    std::string Put(const std::string& relative, const std::string& content) {
        const std::string path = root_ + "/" + relative;
        WriteFile(path, content);
        return path;
    }
    void WriteIni(const std::string& lines) { WriteFile(Ini(), "[Settings]\r\n" + lines); }

    // Builds the windows and shows the main one.
    TFormMain& Open() {
        windows = std::make_unique<Windows>();
        windows->main.show();
        if (!QTest::qWaitForWindowExposed(&windows->main))
            qWarning("main window not exposed");
        return windows->main;
    }
    // Destroys the windows as the end of the program does.
    void Close() { windows.reset(); }

    std::unique_ptr<Windows> windows;

private:
    TempDir temp_{"kestrum-workspace"};
    QString previousDirectory_;
    std::optional<QByteArray> previousConfigHome_;
    std::optional<QByteArray> previousCacheHome_;
    std::string root_;
    std::string start_;
};

// Runs `action` at the next processing of pending events, as a user's input
// that arrives while the window waits (see HeldRun.h for input during "Convert
// all").
template <class Action> void WhenEventsRun(QObject* context, Action action) {
    QMetaObject::invokeMethod(
        context, [action] { GuardEvent(action); }, Qt::QueuedConnection);
}

// Clicks the row of the file list that shows `name`, as the user does.
inline bool ClickFile(FileListBox& list, const std::string& name,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int row = 0; row < list.Count(); ++row) {
        if (list.Item(row) != name)
            continue;
        const QRect cell = list.visualRect(list.model()->index(row, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, cell.center());
        return true;
    }
    return false;
}

// Clicks the middle of a command button.
inline void Click(SpeedButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->width() / 2, button->height() / 2));
}

// Waits until "Convert all" has ended beside the window (its end delivered).
inline bool RunEnds(TFormMain& form) {
    return QTest::qWaitFor([&] { return !form.ConvertingAll(); }, 30000);
}

// Clicks "Convert all patches" and waits until the run has ended.
inline bool ConvertAll(TFormMain& form) {
    Click(form.SpeedButtonConvertAll210);
    return RunEnds(form);
}

inline bool DoubleClickFile(FileListBox& list, const std::string& name) {
    for (int row = 0; row < list.Count(); ++row) {
        if (list.Item(row) != name)
            continue;
        const QRect cell = list.visualRect(list.model()->index(row, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        return true;
    }
    return false;
}

} // namespace kestrum::test
