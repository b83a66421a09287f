/*
 * Backs the system clock: the event loop's millisecond time for elapsed spans and the platform
 * system time for wall time.
 */
#include "policy/Clock.h"

#include "platform/EventLoop.h"
#include "platform/TimeText.h"

namespace policy {

int64_t SystemClock::monotonicMs() const {
    return platform::EventLoop::nowMs();
}

std::time_t SystemClock::wallTime() const {
    return platform::systemTime();
}

}  // namespace policy
