/*
 * Exercises platform::EventLoop only through its public calls. The tests cover one-shot and
 * periodic timers with cancellation, the deferred queue and where it sits relative to I/O, and fd
 * watches that are removed or replaced from inside callbacks. They also cover post and quit from
 * another thread, signals delivered as loop callbacks, and a foreign loop that drives this one
 * through fd() and processReady(). Turns are driven by runOnce directly or through runUntil, so a
 * broken loop fails the test instead of hanging it. Pipe supplies a descriptor whose read end
 * poke() makes ready with one byte.
 */
#include "platform/EventLoop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using platform::EventLoop;

namespace {

// Closes both ends on destruction. Each test declares it after the loop, so it is destroyed before
// the loop.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        r = fds[0];
        w = fds[1];
    }
    ~Pipe() {
        ::close(r);
        ::close(w);
    }
    // ASSERT in a void helper returns only from poke itself, and the calling test carries on.
    void poke() { ASSERT_EQ(::write(w, "x", 1), 1); }
};

// Runs turns until pred holds or the time budget is spent (a hang fails instead of blocking).
template <class Pred>
bool runUntil(EventLoop& loop, Pred pred, int64_t budgetMs = 5000) {
    // The deadline is fixed once from the loop's millisecond clock. Each turn waits at most 50 ms,
    // so a predicate that never holds returns false roughly budgetMs later.
    int64_t end = EventLoop::nowMs() + budgetMs;
    while (!pred() && EventLoop::nowMs() < end)
        loop.runOnce(50);
    // Re-checked after the loop, so a predicate that became true on the last turn is still
    // reported as success even if the deadline has also passed.
    return pred();
}

}  // namespace

TEST(EventLoop, TimersOneShotPeriodicAndCancel) {
    EventLoop loop;
    int once = 0, periodic = 0, cancelled = 0, selfCancelling = 0;
    loop.addTimer(5, [&] { ++once; });
    auto p = loop.addTimer(
        2, [&] { ++periodic; }, true);
    // Cancelled before any turn runs, so its callback must never fire.
    auto c = loop.addTimer(1, [&] { ++cancelled; });
    loop.cancelTimer(c);
    // self is captured by reference and assigned only after addTimer returns. The callback reads
    // it on a later turn, when it holds the real id, and cancels its own timer from inside itself
    // on the third firing.
    EventLoop::TimerId self = 0;
    self = loop.addTimer(
        1,
        [&] {
            if (++selfCancelling == 3)
                loop.cancelTimer(self);
        },
        true);

    ASSERT_TRUE(runUntil(loop, [&] { return periodic >= 5 && once == 1; }));
    // After the periodic timer is cancelled, a 20 ms dummy timer gives the loop something to wait
    // on while 30 ms of turns pass. Any further firing of a cancelled or finished timer would
    // change the counts checked below.
    loop.cancelTimer(p);
    int seen = periodic;
    loop.addTimer(20, [] {});
    runUntil(
        loop, [] { return false; }, 30);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(periodic, seen);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(selfCancelling, 3);
    loop.cancelTimer(12345);  // unknown ids are fine
}

TEST(EventLoop, NextTimeoutReflectsTimersAndDeferred) {
    EventLoop loop;
    // -1 means no deadline. With a 1000 ms timer the value is the time left, and the range 900 to
    // 1000 allows for elapsed time. Any pending deferred callback forces 0.
    EXPECT_EQ(loop.nextTimeoutMs(), -1);
    auto id = loop.addTimer(1000, [] {});
    EXPECT_GT(loop.nextTimeoutMs(), 900);
    EXPECT_LE(loop.nextTimeoutMs(), 1000);
    loop.defer([] {});
    EXPECT_EQ(loop.nextTimeoutMs(), 0);
    // processReady runs the deferred callback, and cancelling the only timer then brings the value
    // back to -1.
    loop.processReady();
    loop.cancelTimer(id);
    EXPECT_EQ(loop.nextTimeoutMs(), -1);
}

// Pacing loops re-queue themselves; they must not starve I/O that became ready meanwhile.
TEST(EventLoop, DeferredRunsInOrderAndRequeuedEntriesWaitForIo) {
    EventLoop loop;
    Pipe pipe;
    std::vector<std::string> order;
    loop.watch(pipe.r, EPOLLIN, [&](uint32_t) {
        char c;
        ASSERT_EQ(::read(pipe.r, &c, 1), 1);
        order.push_back("io");
    });
    loop.defer([&] { order.push_back("a"); });
    loop.defer([&] {
        order.push_back("b");
        pipe.poke();
        loop.defer([&] { order.push_back("c"); });
    });
    // The first turn runs a and b in queue order. c, deferred from inside b, waits for the next
    // turn, and the byte b poked is not handled in this turn either.
    loop.runOnce(0);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    // The second turn handles the newly ready pipe before running c.
    loop.runOnce(0);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "io", "c"}));
    loop.unwatch(pipe.r);
}

TEST(EventLoop, WatchRemovedDuringBatchGetsNoFurtherEvent) {
    EventLoop loop;
    Pipe p1, p2;
    int calls = 0;
    // Both are ready in the same batch; whichever runs first removes the other.
    loop.watch(p1.r, EPOLLIN, [&](uint32_t) {
        ++calls;
        loop.unwatch(p2.r);
        loop.unwatch(p1.r);
    });
    loop.watch(p2.r, EPOLLIN, [&](uint32_t) {
        ++calls;
        loop.unwatch(p1.r);
        loop.unwatch(p2.r);
    });
    p1.poke();
    p2.poke();
    // Both events are delivered in one batch, and whichever callback runs first unwatches both
    // fds. The second event must therefore be dropped, and the extra runOnce(0) shows it is not
    // delivered later either.
    loop.runOnce(100);
    loop.runOnce(0);
    EXPECT_EQ(calls, 1);
}

TEST(EventLoop, WatchReplacedInsideItsOwnCallbackIsSafe) {
    EventLoop loop;
    Pipe pipe;
    std::string log;
    // The first callback never reads the byte, so the second turn still sees the pipe ready and
    // calls the replacement, which does read it. log therefore gets five x from the old closure
    // and then "second".
    loop.watch(pipe.r, EPOLLIN, [&, big = std::string(100, 'x')](uint32_t) {
        loop.watch(pipe.r, EPOLLIN, [&](uint32_t) {
            char c;
            ASSERT_EQ(::read(pipe.r, &c, 1), 1);
            log += "second";
        });
        log += big.substr(0, 5);  // the replaced closure is still alive here
    });
    pipe.poke();
    loop.runOnce(100);
    loop.runOnce(100);
    EXPECT_EQ(log, "xxxxxsecond");
    loop.unwatch(pipe.r);
}

TEST(EventLoop, PostFromAnotherThreadAndQuit) {
    EventLoop loop;
    std::vector<int> got;
    // post is called from another thread. All 100 callbacks must run in posting order, and the
    // last post calls quit from inside the loop so that run() returns.
    std::thread t([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&got, i] { got.push_back(i); });
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    t.join();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(got[i], i);
    // Once run() has returned, running() reports false.
    EXPECT_FALSE(loop.running());
}

TEST(EventLoop, QuitFromAnotherThreadWakesAnIdleLoop) {
    EventLoop loop;
    std::thread t([&] {
        // The 20 ms sleep makes it likely that run() is already blocked, with no timers, watches
        // or work, when quit arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.quit();
    });
    loop.run();  // nothing else would ever wake it
    t.join();
}

TEST(EventLoop, SignalsArriveOnTheLoopThread) {
    EventLoop loop;
    int got = 0;
    loop.watchSignals({SIGUSR2}, [&](int signo) {
        // The callback receives the signal number and quits the loop, which is what ends run().
        got = signo;
        loop.quit();
    });
    ASSERT_EQ(::raise(SIGUSR2), 0);  // blocked now, so it waits in the signalfd
    loop.run();
    EXPECT_EQ(got, SIGUSR2);
}

// How the GUI drives the loop: a notifier on fd(), then processReady(), which never blocks.
TEST(EventLoop, ForeignLoopSeesWorkThroughFd) {
    EventLoop loop;
    auto readable = [&] {
        // poll with a zero timeout only samples whether fd() is readable; it runs no callbacks.
        pollfd p{loop.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };
    // A fresh loop with nothing pending leaves fd() not readable after processReady.
    loop.processReady();
    EXPECT_FALSE(readable());

    Pipe pipe;
    int reads = 0;
    loop.watch(pipe.r, EPOLLIN, [&](uint32_t) {
        char c;
        ASSERT_EQ(::read(pipe.r, &c, 1), 1);
        ++reads;
    });
    pipe.poke();
    // A ready watched pipe shows through fd(). After processReady has read the byte, fd() is quiet
    // again.
    EXPECT_TRUE(readable());
    loop.processReady();
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(readable());

    bool ran = false;
    loop.defer([&] { ran = true; });  // queued from outside a turn, e.g. a button handler
    // Deferred work is also visible through fd(), so a foreign loop waiting on fd() wakes for it.
    EXPECT_TRUE(readable());
    loop.processReady();
    EXPECT_TRUE(ran);
    loop.unwatch(pipe.r);
}
