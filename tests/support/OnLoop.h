// Runs a function on an event loop that turns on another thread, and waits for its result:
// the way a test reads or changes what only the loop's thread may touch.
#pragma once

#include <future>
#include <utility>

#include "platform/EventLoop.h"

namespace testsupport {

template <class F>
auto onLoop(platform::EventLoop& loop, F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    loop.post([&task] { task(); });
    return result.get();
}

}  // namespace testsupport
