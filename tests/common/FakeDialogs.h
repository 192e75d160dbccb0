#pragma once
// Stand-ins for the message boxes, file dialogs, the user's answer to our own
// dialogs and the screen: they record what the program asked and give the
// answers set beforehand. Each stands in for the real one for its lifetime.

#include "widgets/Dialogs.h"
#include "widgets/Form.h"
#include "widgets/Screen.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::test {

struct ShownMessage {
    std::string title;
    std::string message;
};

// Records every error box instead of showing it; the errors reported from an
// event (ReportError) land here too.
class FakeMessageBoxes : public MessageBoxes {
public:
    void ShowError(const std::string& title, const std::string& message) override {
        shown.push_back({title, message});
    }

    std::vector<ShownMessage> shown;

private:
    Override override_{*this};
};

// Answers each dialog with the next queued answer; with none queued, the user
// cancels.
class FakeFileDialogs : public FileDialogs {
public:
    // The user accepts `fileName` with the filter entry `filterIndex`.
    void SetNextFileName(const std::string& fileName, int filterIndex = 0) {
        answers_.push_back({true, fileName, filterIndex});
    }
    void SetNextCancel() { answers_.push_back({}); }

    FileDialogResult GetSaveFileName(const FileDialogRequest& request) override {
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
        if (!answer.accepted)
            answer.filterIndex = request.filterIndex;
        return answer;
    }

    std::deque<FileDialogResult> answers_;
    Override override_{*this};
};

// Answers every showing of a `Dialog` with `answer` instead of a modal loop.
template <class Dialog> class StandInAnswer : public ModalAnswer<Dialog> {
public:
    explicit StandInAnswer(std::function<ModalResult(Dialog&)> answer)
        : answer_(std::move(answer)) {}
    ModalResult Answer(Dialog& dialog) override { return answer_(dialog); }

private:
    std::function<ModalResult(Dialog&)> answer_;
    typename ModalAnswer<Dialog>::Override override_{*this};
};

class FakeScreen : public ScreenQuery {
public:
    FakeScreen(int width, int height) : size_(width, height) {}

    QSize PrimarySize() override { return size_; }
    void SetSize(int width, int height) { size_ = QSize(width, height); }
    // The screen less the desktop's panels; the whole screen unless set.
    QSize AvailableSize() override { return available_.value_or(size_); }
    void SetAvailableSize(int width, int height) { available_ = QSize(width, height); }

private:
    QSize size_;
    std::optional<QSize> available_;
    Override override_{*this};
};

} // namespace kestrum::test
