// The single-threaded reactor every component runs on: fd watches (epoll, level-triggered),
// monotonic millisecond timers, the FIFO deferred queue and a thread-safe post (eventfd).
// Owns only its epoll fd and eventfd; watched fds stay owned by their sockets.
// All members but post() are called on the loop's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace platform {

class EventLoop {
public:
    using Callback = std::function<void()>;
    using WatchFn = std::function<void(uint32_t events)>;  // EPOLLIN, EPOLLOUT, EPOLLERR, ...
    using TimerId = uint64_t;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Adds or replaces the watch of fd. A watch removed while a batch of events is being
    // delivered receives no further events of that batch.
    void watch(int fd, uint32_t events, WatchFn fn);
    void modify(int fd, uint32_t events);
    void unwatch(int fd);

    // Timers run on the loop thread; a periodic timer re-arms after each run.
    // Cancelling an unknown or finished timer is allowed.
    TimerId addTimer(int64_t intervalMs, Callback fn, bool periodic = false);
    void cancelTimer(TimerId id);

    // Deferred queue: runs after the current event handler has returned, in queue order.
    // Entries queued while the queue is being drained run in a later turn, after pending I/O.
    void defer(Callback fn);

    // Thread-safe: hands fn to the loop thread (wakes it through the eventfd).
    void post(Callback fn);

    // Runs until quit(). quit() is safe from any thread and from a signal handler: it only sets
    // a flag and wakes the loop, which returns after finishing its current turn.
    // An exception escaping a callback leaves run() (sockets catch their own, see AsyncSocket).
    void run();
    void quit();
    bool running() const;

    // For a headless main: blocks the signals in the calling thread (call it before starting
    // other threads, which inherit the mask) and delivers them through a signalfd on the loop
    // thread, e.g. watchSignals({SIGINT, SIGTERM}, [&](int) { loop.quit(); }).
    // A second call replaces the set and the handler.
    void watchSignals(std::initializer_list<int> signals, std::function<void(int signo)> fn);

    // For a foreign loop (the GUI): fd() becomes readable when events are ready;
    // processReady() handles whatever is ready without blocking;
    // nextTimeoutMs() is the time until the next timer or deferred entry, -1 for none.
    int fd() const;
    void processReady();
    int64_t nextTimeoutMs() const;

    // One blocking turn, waiting at most maxWaitMs (-1: until something happens). For tests.
    void runOnce(int64_t maxWaitMs);

    // Monotonic clock in milliseconds.
    static int64_t nowMs();

    // The number of the turn this thread's loop is running now, 0 outside any turn. Every
    // event a turn delivers was ready when it began, so a file looked at once in a turn needs
    // no second look in the same turn.
    static uint64_t currentTurn();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace platform
