/*
 * Hands out one static instance whose monotonic time comes from the event loop's clock and whose
 * wall time comes from std::time.
 */
#include "platform/Clock.h"

#include "platform/EventLoop.h"

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    int64_t monotonicMs() const override { return EventLoop::nowMs(); }
    std::time_t wallTime() const override { return std::time(nullptr); }
};

}  // namespace

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace platform
