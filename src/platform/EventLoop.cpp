#include "platform/EventLoop.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// epoll data: the low 32 bits are the fd, the high 32 bits the watch's generation, so that an
// event queued for a removed watch is never delivered to a newer watch of a reused fd.
constexpr uint32_t kWakeGeneration = 0;  // the eventfd and the signalfd use generation 0

uint64_t tag(int fd, uint32_t generation) {
    return (uint64_t(generation) << 32) | uint32_t(fd);
}

// Turns are numbered per thread; a loop driven inside another one's turn (tests) gets its own
// number and gives the outer one back when it ends.
thread_local uint64_t tTurnCount = 0;
thread_local uint64_t tCurrentTurn = 0;

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

struct EventLoop::Impl {
    struct Watch {
        uint32_t generation;
        WatchFn fn;
    };
    struct Timer {
        int64_t intervalMs;
        bool periodic;
        std::shared_ptr<Callback> fn;
        int64_t deadline;
    };
    struct HeapEntry {
        int64_t deadline;
        TimerId id;
        bool operator>(const HeapEntry& o) const {
            return deadline != o.deadline ? deadline > o.deadline : id > o.id;
        }
    };

    int epfd = -1;
    int wakefd = -1;
    int sigfd = -1;
    std::function<void(int)> signalFn;
    uint32_t nextGeneration = 1;
    std::unordered_map<int, std::shared_ptr<Watch>> watches;

    TimerId nextTimerId = 1;
    std::unordered_map<TimerId, Timer> timers;
    // Cancelled timers leave their entry here; it is skipped when it reaches the top.
    std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<>> heap;

    std::deque<Callback> deferred;

    std::mutex postMutex;
    std::vector<Callback> posted;

    std::atomic<bool> quitFlag{false};
    bool isRunning = false;
    bool inTurn = false;

    void wake() {
        uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wakefd, &one, sizeof one);
    }

    // Work added from outside a turn (a GUI handler driving us through fd()) must make fd()
    // readable, or the foreign loop would sleep until its old deadline.
    void wakeIfOutsideTurn() {
        if (!inTurn)
            wake();
    }

    void dropStaleTimers() {
        while (!heap.empty()) {
            auto it = timers.find(heap.top().id);
            if (it != timers.end() && it->second.deadline == heap.top().deadline)
                return;
            heap.pop();
        }
    }

    int64_t timeoutMs() {
        if (!deferred.empty())
            return 0;
        dropStaleTimers();
        if (heap.empty())
            return -1;
        int64_t left = heap.top().deadline - nowMs();
        return left < 0 ? 0 : left;
    }

    void drainWake() {
        uint64_t n;
        while (::read(wakefd, &n, sizeof n) == sizeof n) {
        }
        std::vector<Callback> batch;
        {
            std::lock_guard<std::mutex> lock(postMutex);
            batch.swap(posted);
        }
        for (auto& fn : batch)
            fn();
    }

    void drainSignals() {
        signalfd_siginfo info;
        while (::read(sigfd, &info, sizeof info) == sizeof info) {
            if (signalFn) {
                auto fn = signalFn;
                fn(int(info.ssi_signo));
            }
        }
    }

    void dispatch(const epoll_event& ev) {
        int fd = int(uint32_t(ev.data.u64));
        uint32_t generation = uint32_t(ev.data.u64 >> 32);
        if (generation == kWakeGeneration) {
            if (fd == wakefd)
                drainWake();
            else if (fd == sigfd)
                drainSignals();
            return;
        }
        auto it = watches.find(fd);
        if (it == watches.end() || it->second->generation != generation)
            return;              // removed (or replaced) earlier in this batch
        auto keep = it->second;  // the callback may unwatch or replace itself
        keep->fn(ev.events);
    }

    void runTimers() {
        int64_t now = nowMs();
        for (;;) {
            dropStaleTimers();
            if (heap.empty() || heap.top().deadline > now)
                return;
            TimerId id = heap.top().id;
            heap.pop();
            auto it = timers.find(id);
            auto fn = it->second.fn;  // survives a cancel from inside the callback
            if (!it->second.periodic)
                timers.erase(it);
            (*fn)();
            it = timers.find(id);
            if (it == timers.end() || !it->second.periodic)
                continue;
            Timer& t = it->second;
            t.deadline += t.intervalMs;
            if (t.deadline <= now)
                t.deadline = now + t.intervalMs;  // fell behind: no catch-up burst
            heap.push({t.deadline, id});
        }
    }

    // Only the entries present now: those queued meanwhile wait for the next turn, after I/O.
    void runDeferred() {
        for (size_t n = deferred.size(); n > 0 && !deferred.empty(); --n) {
            Callback fn = std::move(deferred.front());
            deferred.pop_front();
            fn();
        }
    }

    void turn(int64_t waitMs) {
        epoll_event events[64];
        int timeout = waitMs < 0 ? -1 : int(waitMs > 1 << 30 ? 1 << 30 : waitMs);
        int n = ::epoll_wait(epfd, events, 64, timeout);
        if (n < 0 && errno != EINTR)
            fail("epoll_wait");
        struct TurnFlag {
            bool& f;
            uint64_t outer;
            ~TurnFlag() {
                f = false;
                tCurrentTurn = outer;
            }
        } flag{inTurn, tCurrentTurn};
        inTurn = true;
        tCurrentTurn = ++tTurnCount;
        for (int i = 0; i < n; ++i)
            dispatch(events[i]);
        runTimers();
        runDeferred();
    }
};

EventLoop::EventLoop() : d(std::make_unique<Impl>()) {
    d->epfd = ::epoll_create1(EPOLL_CLOEXEC);
    if (d->epfd < 0)
        fail("epoll_create1");
    d->wakefd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wakefd < 0) {
        ::close(d->epfd);
        fail("eventfd");
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag(d->wakefd, kWakeGeneration);
    ::epoll_ctl(d->epfd, EPOLL_CTL_ADD, d->wakefd, &ev);
}

EventLoop::~EventLoop() {
    if (d->sigfd >= 0)
        ::close(d->sigfd);
    ::close(d->wakefd);
    ::close(d->epfd);
}

void EventLoop::watch(int fd, uint32_t events, WatchFn fn) {
    auto w = std::make_shared<Impl::Watch>();
    w->generation = d->nextGeneration++;
    if (d->nextGeneration == kWakeGeneration)
        d->nextGeneration = 1;
    w->fn = std::move(fn);
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag(fd, w->generation);
    bool known = d->watches.count(fd) != 0;
    if (::epoll_ctl(d->epfd, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) < 0) {
        // The kernel's view can differ from ours when an fd was closed and reused unwatched.
        int other = known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
        if (::epoll_ctl(d->epfd, other, fd, &ev) < 0)
            fail("epoll_ctl");
    }
    d->watches[fd] = std::move(w);
}

void EventLoop::modify(int fd, uint32_t events) {
    auto it = d->watches.find(fd);
    if (it == d->watches.end())
        return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag(fd, it->second->generation);
    if (::epoll_ctl(d->epfd, EPOLL_CTL_MOD, fd, &ev) < 0)
        fail("epoll_ctl");
}

void EventLoop::unwatch(int fd) {
    auto it = d->watches.find(fd);
    if (it == d->watches.end())
        return;
    ::epoll_ctl(d->epfd, EPOLL_CTL_DEL, fd, nullptr);  // fails harmlessly if fd is already closed
    d->watches.erase(it);
}

EventLoop::TimerId EventLoop::addTimer(int64_t intervalMs, Callback fn, bool periodic) {
    if (intervalMs < 0)
        intervalMs = 0;
    if (periodic && intervalMs < 1)
        intervalMs = 1;  // a zero period would never let the loop wait
    TimerId id = d->nextTimerId++;
    int64_t deadline = nowMs() + intervalMs;
    d->timers[id] = {intervalMs, periodic, std::make_shared<Callback>(std::move(fn)), deadline};
    d->heap.push({deadline, id});
    d->wakeIfOutsideTurn();
    return id;
}

void EventLoop::cancelTimer(TimerId id) {
    d->timers.erase(id);
}

void EventLoop::defer(Callback fn) {
    d->deferred.push_back(std::move(fn));
    d->wakeIfOutsideTurn();
}

void EventLoop::post(Callback fn) {
    {
        std::lock_guard<std::mutex> lock(d->postMutex);
        d->posted.push_back(std::move(fn));
    }
    d->wake();
}

void EventLoop::run() {
    d->quitFlag = false;
    d->isRunning = true;
    while (!d->quitFlag.load())
        d->turn(d->timeoutMs());
    d->isRunning = false;
    d->quitFlag = false;
}

void EventLoop::quit() {
    d->quitFlag = true;
    d->wake();  // a waiting run() returns; write() is async-signal-safe
}

bool EventLoop::running() const {
    return d->isRunning;
}

int EventLoop::fd() const {
    return d->epfd;
}

void EventLoop::processReady() {
    d->turn(0);
}

int64_t EventLoop::nextTimeoutMs() const {
    return d->timeoutMs();
}

void EventLoop::runOnce(int64_t maxWaitMs) {
    int64_t t = d->timeoutMs();
    if (t < 0 || (maxWaitMs >= 0 && maxWaitMs < t))
        t = maxWaitMs;
    d->turn(t);
}

void EventLoop::watchSignals(std::initializer_list<int> signals, std::function<void(int)> fn) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals)
        sigaddset(&set, s);
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        fail("pthread_sigmask");
    int fd = ::signalfd(d->sigfd, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        fail("signalfd");
    if (d->sigfd < 0) {
        d->sigfd = fd;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = tag(fd, kWakeGeneration);
        ::epoll_ctl(d->epfd, EPOLL_CTL_ADD, fd, &ev);
    }
    d->signalFn = std::move(fn);
}

uint64_t EventLoop::currentTurn() {
    return tCurrentTurn;
}

int64_t EventLoop::nowMs() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace platform
