#pragma once
// Work that must not hold up the window: converting a folder, indexing an
// archive, reading files for what the window shows. The work runs on another
// thread; what it reports and what it ends with reach the window's thread as
// ordinary queued events, so the window keeps painting and taking input with no
// nested event loop. The work is asked to stop, never killed: it looks at
// StopRequested() between its steps. An exception the work throws is carried
// to the window's thread and goes to the error report there (or to onFailed),
// so none crosses Qt's code on either thread.
//
// A long run (a conversion, an indexing) takes a thread of its own; a short
// look (a few files' first lines) takes one of Qt's pool, which is bounded by
// the number of cores.

#include "widgets/ErrorReport.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <variant>

namespace kestrum {

// The message of an error that ended a task (onFailed), for the user.
inline std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unexpected error";
    }
}

namespace async_detail {

template <class Result, class Progress> struct TaskState {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable endedChanged;
    std::optional<Progress> progress; // the newest report not yet shown
    bool progressPosted = false;
    std::optional<Result> result;
    std::exception_ptr error;
    bool ended = false;
};

} // namespace async_detail

// What the work sees of its task, from its own thread.
template <class Progress> class TaskControl {
public:
    virtual ~TaskControl() = default;
    bool StopRequested() const { return StopFlag().load(std::memory_order_relaxed); }
    // Hands the newest state to the window's thread. A report the window has
    // not shown yet is replaced, so a fast worker never floods the event queue.
    virtual void Report(Progress progress) = 0;

protected:
    virtual const std::atomic<bool>& StopFlag() const = 0;
};

template <class Result, class Progress = std::monostate> class AsyncTask : public QObject {
public:
    enum class Thread {
        Own,  // a thread of its own, for a run of any length
        Pool, // a thread of Qt's pool, for a short look
    };
    using Control = TaskControl<Progress>;
    using Work = std::function<Result(Control&)>;

    // Run on the thread that owns the task, inside GuardEvent.
    std::function<void(const Progress&)> onProgress;
    std::function<void(Result)> onDone;
    // When unset, the work's exception goes to the error report.
    std::function<void(std::exception_ptr)> onFailed;

    explicit AsyncTask(QObject* parent = nullptr) : QObject(parent) {}
    // Asks the work to stop and waits for it; nothing is delivered afterwards.
    ~AsyncTask() override {
        RequestStop();
        WaitForWork();
    }
    AsyncTask(const AsyncTask&) = delete;
    AsyncTask& operator=(const AsyncTask&) = delete;

    // Starts the work; a task runs one work at a time.
    void Start(Work work, Thread thread = Thread::Own) {
        if (Running())
            throw std::logic_error("a task was started while it was running");
        state_ = std::make_shared<State>();
        auto body = [this, state = state_, work = std::move(work)] { RunWork(state, work); };
        if (thread == Thread::Own)
            thread_ = std::thread(std::move(body));
        else
            QThreadPool::globalInstance()->start(std::move(body));
    }

    // The work stops at its next look; its end is delivered as usual.
    void RequestStop() {
        if (state_)
            state_->stop.store(true, std::memory_order_relaxed);
    }
    bool StopRequested() const { return state_ && state_->stop.load(std::memory_order_relaxed); }

    // From Start until the window's thread has been told of the end.
    bool Running() const { return state_ != nullptr; }

    // Blocks until the work has ended, then delivers its last progress and its
    // end at once instead of through the event loop. For a window that closes
    // while its run goes: the run is asked to stop first, so this is short.
    void Finish() {
        if (!state_)
            return;
        WaitForWork();
        Deliver(state_);
    }

private:
    using State = async_detail::TaskState<Result, Progress>;

    class WorkControl final : public Control {
    public:
        WorkControl(AsyncTask& task, std::shared_ptr<State> state)
            : task_(task), state_(std::move(state)) {}
        void Report(Progress progress) override {
            std::lock_guard lock(state_->mutex);
            state_->progress = std::move(progress);
            if (state_->progressPosted)
                return;
            state_->progressPosted = true;
            task_.Post([&task = task_, state = state_] { task.DeliverProgress(state); });
        }

    private:
        const std::atomic<bool>& StopFlag() const override { return state_->stop; }
        AsyncTask& task_;
        std::shared_ptr<State> state_;
    };

    void RunWork(const std::shared_ptr<State>& state, const Work& work) {
        WorkControl control(*this, state);
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(work(control));
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(state->mutex);
            state->result = std::move(result);
            state->error = error;
        }
        Post([this, state] { Deliver(state); });
        // Only now may the task go: nothing below touches it.
        {
            std::lock_guard lock(state->mutex);
            state->ended = true;
        }
        state->endedChanged.notify_all();
    }

    // Queued to the task's thread. The task waits for its work before it goes,
    // and Qt drops the events of an object that is gone, so `this` is alive.
    template <class Call> void Post(Call call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    }

    void WaitForWork() {
        if (state_) {
            std::unique_lock lock(state_->mutex);
            state_->endedChanged.wait(lock, [this] { return state_->ended; });
        }
        if (thread_.joinable())
            thread_.join();
    }

    void DeliverProgress(const std::shared_ptr<State>& state) {
        if (state != state_)
            return; // a report of an earlier work, already ended
        std::optional<Progress> progress;
        {
            std::lock_guard lock(state->mutex);
            progress.swap(state->progress);
            state->progressPosted = false;
        }
        if (progress && onProgress)
            GuardEvent([&] { onProgress(*progress); });
    }

    void Deliver(std::shared_ptr<State> state) { // by value: it outlives state_
        if (state != state_)
            return; // delivered already, by Finish
        DeliverProgress(state);
        if (thread_.joinable())
            thread_.join();
        state_.reset();
        if (state->error) {
            if (onFailed)
                GuardEvent([&] { onFailed(state->error); });
            else
                GuardEvent([&] { std::rethrow_exception(state->error); });
        } else if (onDone) {
            GuardEvent([&] { onDone(std::move(*state->result)); });
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace kestrum
