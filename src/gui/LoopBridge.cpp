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
    if (depth_ > 0)
        return;  // the outer turn re-arms when it returns
    // Paused while the turn runs, so that a nested Qt loop does not spin on the ready fd.
    notifier_.setEnabled(false);
    timer_.stop();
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
    notifier_.setEnabled(true);
    arm();
}

void LoopBridge::arm() {
    const int64_t next = loop_.nextTimeoutMs();
    if (next < 0) {
        timer_.stop();
        return;
    }
    timer_.start(static_cast<int>(next > 1 << 30 ? 1 << 30 : next));
}

}  // namespace gui
