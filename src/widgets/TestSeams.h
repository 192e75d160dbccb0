/*
 * Swaps four program-wide services for fakes that a test creates on its stack. Each constructor
 * keeps the pointer that Install returns and the destructor installs it again, so nested fakes of
 * one kind must end in reverse order of creation, or a pointer to a dead fake is put back. Calls
 * from the program then land in public vectors or are answered from values the test has set.
 */
#pragma once
// Stand-ins for the boxes, dialogs and screen, for tests: they record what the
// program asked and give the answers set beforehand. Each installs itself for
// its lifetime and puts the previous one back afterwards.

#include "widgets/Dialogs.h"
#include "widgets/ErrorReport.h"
#include "widgets/Screen.h"

#include <deque>
#include <string>
#include <vector>

namespace kestrum {

struct ShownMessage {
    std::string title;
    std::string message;
};

class FakeErrorPresenter : public ErrorPresenter {
public:
    // Install comes last among the initialisers because previous_ is declared after the vector, so
    // the fake is complete before others can reach it. The same order holds in the other fakes
    // here.
    FakeErrorPresenter() : previous_(ErrorPresenter::Install(this)) {}
    ~FakeErrorPresenter() override { ErrorPresenter::Install(previous_); }
    // A copy would not install itself, yet its destructor would put the previous presenter back
    // while the first fake is still in use.
    FakeErrorPresenter(const FakeErrorPresenter&) = delete;
    FakeErrorPresenter& operator=(const FakeErrorPresenter&) = delete;

    void ShowError(const std::string& title, const std::string& message) override {
        shown.push_back({title, message});
    }

    std::vector<ShownMessage> shown;

private:
    ErrorPresenter* previous_;
};

class FakeMessageBoxes : public MessageBoxes {
public:
    FakeMessageBoxes() : previous_(MessageBoxes::Install(this)) {}
    ~FakeMessageBoxes() override { MessageBoxes::Install(previous_); }
    FakeMessageBoxes(const FakeMessageBoxes&) = delete;
    FakeMessageBoxes& operator=(const FakeMessageBoxes&) = delete;

    void ShowError(const std::string& title, const std::string& message) override {
        errors.push_back({title, message});
    }

    std::vector<ShownMessage> errors;

private:
    MessageBoxes* previous_;
};

// Answers each dialog with the next queued answer; with none queued, the user
// cancels.
class FakeFileDialogs : public FileDialogs {
public:
    FakeFileDialogs() : previous_(FileDialogs::Install(this)) {}
    ~FakeFileDialogs() override { FileDialogs::Install(previous_); }
    FakeFileDialogs(const FakeFileDialogs&) = delete;
    FakeFileDialogs& operator=(const FakeFileDialogs&) = delete;

    // The user accepts `fileName` with the filter entry `filterIndex`.
    void SetNextFileName(const std::string& fileName, int filterIndex = 0) {
        // The filter given here replaces the one in the request: without a second argument the
        // result carries 0 even if the request asked for 2.
        answers_.push_back({true, fileName, filterIndex});
    }
    // This counts as a cancel because a default FileDialogResult is taken to be not accepted.
    void SetNextCancel() { answers_.push_back({}); }

    FileDialogResult GetSaveFileName(const FileDialogRequest& request) override {
        // Requests are recorded before the answer is chosen, so cancelled dialogs appear in the
        // list too. Save and open dialogs draw on one queue, so answers must be queued in the
        // order the program opens them.
        saveRequests.push_back(request);
        return NextAnswer(request);
    }
    FileDialogResult GetOpenFileName(const FileDialogRequest& request) override {
        openRequests.push_back(request);
        return NextAnswer(request);
    }

    std::vector<FileDialogRequest> saveRequests;
    std::vector<FileDialogRequest> openRequests;

private:
    FileDialogResult NextAnswer(const FileDialogRequest& request) {
        if (answers_.empty())
            return {false, std::string(), request.filterIndex};
        FileDialogResult answer = answers_.front();
        answers_.pop_front();
        // A cancel leaves the filter as the request had it, just as with an empty queue: a request
        // with filter 2 comes back with 2.
        if (!answer.accepted)
            answer.filterIndex = request.filterIndex;
        return answer;
    }

    std::deque<FileDialogResult> answers_;
    FileDialogs* previous_;
};

class FakeScreen : public ScreenQuery {
public:
    FakeScreen(int width, int height)
        : size_(width, height), previous_(ScreenQuery::Install(this)) {}
    ~FakeScreen() override { ScreenQuery::Install(previous_); }
    FakeScreen(const FakeScreen&) = delete;
    FakeScreen& operator=(const FakeScreen&) = delete;

    QSize PrimarySize() override { return size_; }
    // Nothing is notified; the new size counts from the next call of PrimarySize.
    void SetSize(int width, int height) { size_ = QSize(width, height); }

private:
    QSize size_;
    ScreenQuery* previous_;
};

} // namespace kestrum
