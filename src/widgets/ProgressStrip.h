#pragma once
// The progress of a long command, shown under the command that started it.
// While the command runs: a bar ("N of M"), the name of the item in hand and a
// Stop button. Once it has ended: one line with its result, which stays until
// the strip is cleared. Stop only asks: the command looks at StopRequested()
// between two items, so the item in hand is always finished. The strip is
// hidden until a command starts, and again once cleared.

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace kestrum {

class SpeedButton;

class ProgressStrip : public QWidget {
public:
    explicit ProgressStrip(QWidget* parent = nullptr);

    // Shows the strip for a run over `total` items: the bar at 0, no item yet,
    // Stop enabled; a result left from the last run goes.
    void Start(int total);
    // `done` of the items are done; `itemInHand` is the name of the last one taken.
    void ShowProgress(int done, const std::string& itemInHand);
    // The run has ended: the bar, the item and Stop give way to the line `result`.
    void Finish(const std::string& result);
    // Hides the strip and forgets the result.
    void Clear();

    // Offers a command beside the result line (Undo, after a run), which
    // `act` carries out, until the strip starts a run, is cleared, or the
    // offer is withdrawn.
    void OfferAction(const std::string& caption, const std::string& hint,
                     std::function<void()> act);
    void WithdrawAction();
    bool ActionOffered() const { return static_cast<bool>(action_); }

    // Asks the running command to stop after the item in hand (OnStopRequested);
    // nothing when no command runs.
    void RequestStop();
    // Told once when Stop is asked for during a run.
    std::function<void()> OnStopRequested;
    bool Running() const { return running_; }
    bool StopRequested() const { return stopRequested_; }

    // The picture of the Stop button (as SpeedButton::SetGlyph).
    void SetStopGlyph(const QPixmap& glyph);

    // The height the strip needs for its rows in its font.
    int NeededHeight() const;

    // What the strip shows, for its users and for tests.
    int Done() const;
    int Total() const;
    const std::string& ItemInHand() const { return itemInHand_; }
    const std::string& Result() const { return result_; }

    QProgressBar* Bar = nullptr;
    QLabel* ItemLabel = nullptr;
    SpeedButton* StopButton = nullptr;
    QLabel* ResultLine = nullptr;
    SpeedButton* ActionButton = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Arrange();
    // The item and the result, each shortened to its label's width.
    void ShowTexts();

    bool running_ = false;
    bool stopRequested_ = false;
    std::string itemInHand_;
    std::string result_;
    std::function<void()> action_;
};

} // namespace kestrum
