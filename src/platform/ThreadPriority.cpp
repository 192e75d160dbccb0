#include "platform/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace kestrum {

namespace {

constexpr int kLowestPriority = 19; // the highest nice value

} // namespace

void LowerThisThreadsPriority(int steps) {
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0)
        return;
    // Relative to what it had: a program started with nice keeps it.
    ::setpriority(PRIO_PROCESS, thread, std::min(now + steps, kLowestPriority));
}

} // namespace kestrum
