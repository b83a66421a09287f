#include "gui/LoopBridge.h"

#include <exception>

namespace gui {

LoopBridge::LoopBridge(platform::EventLoop& loop, QObject* parent)
    : QObject(parent), loop_(loop), notifier_(loop.fd(), QSocketNotifier::Read) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);  // the pacing timer runs every 5 ms
    connect(&notifier_, &QSocketNotifier::activated, this, &LoopBridge::pump);
    connect(&timer_, &QTimer::timeout, this, &LoopBridge::pump);
    arm();
}

void LoopBridge::pump() {
    if (depth_ > 0) {
        // A nested Qt loop (a modal dialog) while a turn runs: pause, so that it does not spin
        // on the ready fd; the outer turn resumes us when it returns. Pausing only here keeps
        // the notifier's registration untouched in the usual turn: every change of it wakes
        // Qt's dispatcher once more.
        notifier_.setEnabled(false);
        paused_ = true;
        return;
    }
    ++depth_;
    try {
        loop_.processReady();
    } catch (const std::exception& e) {
        if (onError)
            onError(e.what());
    } catch (...) {
        if (onError)
            onError("unknown error");
    }
    --depth_;
    if (paused_) {
        paused_ = false;
        notifier_.setEnabled(true);
    }
    arm();
}

void LoopBridge::arm() {
    const int64_t next = loop_.nextTimeoutMs();
    if (next < 0) {
        timer_.stop();
        return;
    }
    // A timer that fires no later than the new deadline stays: firing early costs one empty
    // turn, re-arming on every turn costs a timer registration each time.
    const int64_t due = platform::EventLoop::nowMs() + next;
    if (timer_.isActive() && armedDue_ <= due)
        return;
    armedDue_ = due;
    timer_.start(static_cast<int>(next > 1 << 30 ? 1 << 30 : next));
}

}  // namespace gui
