// Work beside the window: its reports and its end reach the window's thread,
// only the newest report waits to be shown, Stop reaches the work, an error
// reaches the error report, and a task that goes takes its work with it.

#include "widgets/AsyncTask.h"

#include "common/FakeDialogs.h"
#include "support/Error.h"

#include <QThread>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <vector>

using namespace kestrum;

namespace {

using Task = AsyncTask<int, int>;
using Kinds = std::vector<Task::Thread>;

// Compares the calling thread with the one the object lives in, which is where its queued events
// are delivered.
bool OnThisThread(QObject& object) {
    return QThread::currentThread() == object.thread();
}

} // namespace

class AsyncTaskTest : public QObject {
    Q_OBJECT

private slots:
    void endAndReports_reachTheTasksThread_lastReportBeforeTheEnd_data();
    void endAndReports_reachTheTasksThread_lastReportBeforeTheEnd();
    void reportsNotYetShown_areReplacedByTheNewest();
    void stop_reachesTheWork_andItsEndIsStillDelivered();
    void workThatThrows_goesToTheErrorReport_orToOnFailed();
    void finish_deliversAtOnce_andOnlyOnce();
    void taskThatGoes_stopsItsWork_andDeliversNothing();
    void aTaskRunsOneWorkAtATime_andMayStartAgainWhenItEnds();
};

// Qt Test runs this first, then the test of the same name once for each row. The kind travels as
// an int, which a data table holds without any declaration, and the test casts it back.
void AsyncTaskTest::endAndReports_reachTheTasksThread_lastReportBeforeTheEnd_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("own thread") << int(Task::Thread::Own);
    QTest::newRow("pool") << int(Task::Thread::Pool);
}

void AsyncTaskTest::endAndReports_reachTheTasksThread_lastReportBeforeTheEnd() {
    QFETCH(int, kind);
    Task task;
    std::vector<int> seen;
    bool reportsOnThread = true;
    std::optional<int> result;
    task.onProgress = [&](int done) {
        // One report delivered on a wrong thread turns the flag false for good.
        reportsOnThread = reportsOnThread && OnThisThread(task);
        seen.push_back(done);
    };
    task.onDone = [&](int value) {
        // A failing QVERIFY returns from this lambda only: result would stay empty and the wait
        // below would fail as well.
        QVERIFY(OnThisThread(task));
        result = value;
    };
    // Atomic because the work writes it while the test's thread goes on.
    std::atomic<bool> workOnOtherThread = false;
    task.Start(
        [&](Task::Control& control) {
            workOnOtherThread = QThread::currentThread() != task.thread();
            for (int i = 1; i <= 100; ++i)
                control.Report(i);
            return 42;
        },
        Task::Thread(kind));
    // Holds even if the work has returned by now, since its end is delivered only once this thread
    // runs events.
    QVERIFY(task.Running());
    // Runs the event loop while it waits, which is what lets the reports and the end arrive.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, 42);
    QVERIFY(workOnOtherThread);
    QVERIFY(reportsOnThread);
    // How many of the 100 reports are seen depends on timing, as newer ones replace those waiting;
    // only the last, 100, is certain.
    QVERIFY(!seen.empty());
    QCOMPARE(seen.back(), 100);
    QVERIFY(!task.Running());
}

void AsyncTaskTest::reportsNotYetShown_areReplacedByTheNewest() {
    Task task;
    std::vector<int> seen;
    bool ended = false;
    task.onProgress = [&](int done) { seen.push_back(done); };
    task.onDone = [&](int) { ended = true; };
    // The window's thread is busy here until the work has ended: only the
    // newest report is left to show.
    task.Start([](Task::Control& control) {
        for (int i = 1; i <= 10'000; ++i)
            control.Report(i);
        return 0;
    });
    // Sleeps without running events, unlike QTest::qWait, so nothing is delivered meanwhile. The
    // work has to end within this time for 10,000 to be the only report seen.
    QThread::msleep(200);
    QTRY_VERIFY(ended);
    QCOMPARE(seen, std::vector<int>{10'000});
}

void AsyncTaskTest::stop_reachesTheWork_andItsEndIsStillDelivered() {
    Task task;
    std::optional<int> stepsDone;
    task.onDone = [&](int steps) { stepsDone = steps; };
    task.Start([](Task::Control& control) {
        int steps = 0;
        while (!control.StopRequested()) {
            ++steps;
            QThread::msleep(1);
        }
        return steps;
    });
    // Leaves the work time for at least one step before the stop; the count above 0 below rests on
    // it.
    QTest::qWait(20);
    task.RequestStop();
    QVERIFY(task.StopRequested());
    // A stopped work ends as usual: the value it returns still goes to onDone.
    QTRY_VERIFY(stepsDone.has_value());
    QVERIFY(*stepsDone > 0);
}

void AsyncTaskTest::workThatThrows_goesToTheErrorReport_orToOnFailed() {
    test::FakeMessageBoxes boxes;
    {
        Task task;
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void, not int. With no onFailed set, the error becomes a message box, and its text gains
        // a full stop.
        task.Start([](Task::Control&) -> int { throw Error("Cannot read Bass.pch"); });
        QTRY_COMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].message, std::string("Cannot read Bass.pch."));
    }
    Task task;
    std::string failure;
    task.onFailed = [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    };
    task.Start([](Task::Control&) -> int { throw Error("Disk full"); });
    QTRY_COMPARE(failure, std::string("Disk full"));
    // Still the one box of the first task: onFailed takes the place of the report, and gets the
    // message without an added full stop.
    QCOMPARE(boxes.shown.size(), std::size_t(1));
}

void AsyncTaskTest::finish_deliversAtOnce_andOnlyOnce() {
    Task task;
    int ends = 0;
    int lastReport = 0;
    task.onProgress = [&](int done) { lastReport = done; };
    task.onDone = [&](int) { ++ends; };
    task.Start([](Task::Control& control) {
        QThread::msleep(50);
        control.Report(7);
        return 1;
    });
    // The work sleeps 50 ms, so this has to wait for it, then deliver the report and the end
    // itself, as no event loop runs here.
    task.Finish();
    QCOMPARE(ends, 1);
    QCOMPARE(lastReport, 7);
    QVERIFY(!task.Running());
    // Runs events so that a second delivery left in the queue would show up in the count.
    QTest::qWait(50);
    QCOMPARE(ends, 1);
}

void AsyncTaskTest::taskThatGoes_stopsItsWork_andDeliversNothing() {
    std::atomic<bool> stopSeen = false;
    bool delivered = false;
    {
        Task task;
        task.onDone = [&](int) { delivered = true; };
        task.onProgress = [&](int) { delivered = true; };
        task.Start([&](Task::Control& control) {
            while (!control.StopRequested())
                QThread::msleep(1);
            stopSeen = true;
            // Reported after the stop, while the task is being destroyed: this must not reach
            // onProgress.
            control.Report(1);
            return 0;
        });
        QTest::qWait(10);
    }
    // Checked without waiting: the destructor may return only after the work has ended, since the
    // work refers to variables of this test.
    QVERIFY(stopSeen);
    QTest::qWait(50);
    QVERIFY(!delivered);
}

void AsyncTaskTest::aTaskRunsOneWorkAtATime_andMayStartAgainWhenItEnds() {
    Task task;
    std::vector<int> results;
    task.onDone = [&](int value) {
        results.push_back(value);
        // Starting again from inside onDone requires that the task no longer counts as running
        // when it calls onDone. The second work returns 2, which starts nothing more.
        if (value == 1)
            task.Start([](Task::Control&) { return 2; });
    };
    task.Start([](Task::Control&) {
        QThread::msleep(20);
        return 1;
    });
    // The first work is still asleep, so this start is refused, and 3 never appears among the
    // results.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, task.Start([](Task::Control&) { return 3; }));
    QTRY_COMPARE(results, (std::vector<int>{1, 2}));
}

QTEST_GUILESS_MAIN(AsyncTaskTest)
#include "AsyncTaskTest.moc"
