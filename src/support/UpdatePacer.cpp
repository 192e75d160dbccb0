/*
 * Lets an update through at the first call and then once a full interval has passed since the last
 * accepted one.
 */
#include "support/UpdatePacer.h"

namespace kestrum {

bool UpdatePacer::Due(Clock::time_point now) {
    if (lastShown_ && now < *lastShown_ + interval_)
        return false;
    lastShown_ = now;
    return true;
}

} // namespace kestrum
