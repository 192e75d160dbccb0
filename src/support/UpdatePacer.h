#pragma once
// Pacing what a long run shows. A run that moves on thousands of times a
// second would spend more time drawing its state than doing its work, and no
// one reads that fast: it shows its state at the first step, then no sooner
// than an interval after it last showed it. The caller shows the last state
// when the run ends, whatever the pacer says. The time is passed in, so that
// the pacing is the same whichever clock drives it.

#include <chrono>
#include <optional>

namespace kestrum {

class UpdatePacer {
public:
    using Clock = std::chrono::steady_clock;

    // About 30 updates a second: as fast as a person reads a changing line.
    static constexpr Clock::duration kReadableInterval = std::chrono::milliseconds(33);

    explicit UpdatePacer(Clock::duration interval = kReadableInterval) : interval_(interval) {}

    // The state changed at `now`: true when it is to be shown now, which then
    // counts as the last showing. A clock that goes back is taken as standing still.
    bool Due(Clock::time_point now);

private:
    Clock::duration interval_;
    std::optional<Clock::time_point> lastShown_;
};

} // namespace kestrum
