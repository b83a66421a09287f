// The two clocks the policy tables read: a monotonic one for elapsed times (a change of the
// system time or midnight must not stretch or cut a window) and the wall clock for the times of
// day shown to the owner. Tests inject their own.
#pragma once

#include <cstdint>
#include <ctime>

namespace policy {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t monotonicMs() const = 0;
    virtual std::time_t wallTime() const = 0;
};

class SystemClock final : public Clock {
public:
    int64_t monotonicMs() const override;
    std::time_t wallTime() const override;
};

}  // namespace policy
