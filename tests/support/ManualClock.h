// A clock that stays where the test puts it.
#pragma once

#include "platform/Clock.h"

namespace testsupport {

class ManualClock final : public platform::Clock {
public:
    explicit ManualClock(std::time_t wallAt = 0, int64_t ms = 0) : wall(wallAt), ms(ms) {}
    int64_t monotonicMs() const override { return ms; }
    std::time_t wallTime() const override { return wall; }

    std::time_t wall;
    int64_t ms;
};

}  // namespace testsupport
