#pragma once
// "Convert all" held at one call of the file system, so that a test acts in
// the middle of the run as a user would (a click, a key, closing the window)
// and knows exactly which files were taken before. The run goes on its own
// thread; it waits in the call the test chose until the test lets it go.
//
// The fake file system is put in only once the list's marks are settled, and
// the marks are let settle again before it goes, so that no thread of the pool
// reads through it when it is gone.

#include "common/FakeFileSystem.h"
#include "common/FileListMarks.h"
#include "common/Workspace.h"
#include "widgets/ProgressStrip.h"

#include <QtTest>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace kestrum::test {

class HeldRun {
public:
    using Hold = std::function<bool(const FileSystemCall& call)>;

    HeldRun(TFormMain& form, Hold holdAt)
        : form_(form), marksSettledBefore_(MarksSettled(*form.FileListBox)),
          settleAtEnd_(*form.FileListBox), holdAt_(std::move(holdAt)) {
        fs.fail = [this](const FileSystemCall& call, std::size_t) {
            std::unique_lock lock(mutex_);
            if (!held_ && holdAt_(call)) {
                held_ = true;
                changed_.wait(lock, [this] { return released_; });
            }
            return failWith ? failWith(call) : 0;
        };
    }
    // A test that ends early still lets the run end before the fake goes.
    ~HeldRun() {
        Release();
        RunEnds(form_);
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Waits, with the window's events going on, until the run is held; what
    // the run told the window before is shown by then.
    bool Held() {
        const bool held = marksSettledBefore_ && QTest::qWaitFor([this] {
                              const std::lock_guard lock(mutex_);
                              return held_;
                          });
        QCoreApplication::processEvents();
        return held;
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Lets the run go once Stop is asked for (a click, a key, closing the
    // window): the file in hand is finished, and no other is taken.
    void ReleaseOnStop(ProgressStrip& strip) {
        std::function<void()> stop = strip.OnStopRequested;
        strip.OnStopRequested = [this, stop] {
            stop();
            Release();
        };
    }

    // Held at the start of the writeout of the temporary file of `name`:
    // that file is read and written, the next not yet taken.
    static Hold AtWriteoutOf(const std::string& name) {
        return At(FileSystemCall::Kind::StartWriteout, name);
    }
    // Held when the run makes the rewrite of `name` durable, after the last
    // file was taken and shown.
    static Hold AtCommitOf(const std::string& name) {
        return At(FileSystemCall::Kind::WaitForWriteout, name);
    }

private:
    static Hold At(FileSystemCall::Kind kind, const std::string& name) {
        return [kind, name](const FileSystemCall& call) {
            return call.kind == kind && call.path.find("/." + name + ".kst-") != std::string::npos;
        };
    }

    TFormMain& form_;
    bool marksSettledBefore_;

public:
    FakeFileSystem fs;
    // What every call fails with, the held one too (0: nothing).
    std::function<int(const FileSystemCall& call)> failWith;

private:
    // Declared after the fake: the marks settle while it is still in place.
    MarksSettleAtEnd settleAtEnd_;
    Hold holdAt_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

} // namespace kestrum::test
