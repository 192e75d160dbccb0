/*
 * Checks with a small Clock that Seam serves the real implementation until an Override is alive,
 * and that overrides ending in reverse order each bring back the one before. Now tells them apart:
 * 0 real, 1 outer, 2 inner.
 */
#include "support/Seam.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

class Clock : public Seam<Clock> {
public:
    virtual ~Clock() = default;
    virtual int Now() { return 0; }
    static Clock& Real() {
        static Clock real;
        return real;
    }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(int now) : now_(now) {}
    int Now() override { return now_; }

private:
    int now_;
};

TEST(Seam, theRealImplementationServesWithoutAnOverride) {
    EXPECT_EQ(&Clock::Current(), &Clock::Real());
}

TEST(Seam, overridesNestAndEachPutsThePreviousOneBack) {
    FixedClock outer(1), inner(2);
    {
        const Clock::Override useOuter(outer);
        {
            const Clock::Override useInner(inner);
            EXPECT_EQ(Clock::Current().Now(), 2);
        }
        // The inner Override ended with its block, so the outer clock answers again.
        EXPECT_EQ(Clock::Current().Now(), 1);
    }
    EXPECT_EQ(&Clock::Current(), &Clock::Real());
}

} // namespace
} // namespace kestrum
