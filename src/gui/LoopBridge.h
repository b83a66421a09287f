// Qt's event loop drives the engine's: a socket notifier on the engine loop's epoll fd and a
// single-shot timer armed to its next deadline both run one engine turn. A turn is never
// started inside another: a nested Qt loop opened while a turn runs (a modal dialog) finds the
// bridge paused, and the missed work runs once the outer turn has returned. Owns the notifier
// and the timer; the EventLoop must outlive it. GUI thread only (the loop's thread).
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/EventLoop.h"

namespace gui {

class LoopBridge : public QObject {
    Q_OBJECT
public:
    explicit LoopBridge(platform::EventLoop& loop, QObject* parent = nullptr);

    // True while an engine turn runs: a handler of the engine's loop is on the stack.
    bool inTurn() const { return depth_ > 0; }
    // Runs the engine's ready work now unless a turn is already running.
    void pump();
    platform::EventLoop& loop() { return loop_; }

    // An error that escaped an engine handler (the program's general error report).
    std::function<void(const std::string& what)> onError;

private:
    void arm();

    platform::EventLoop& loop_;
    QSocketNotifier notifier_;
    QTimer timer_;
    int depth_ = 0;
    bool paused_ = false;   // the notifier was paused by a nested loop
    int64_t armedDue_ = 0;  // the deadline the timer is armed to (monotonic ms)
};

}  // namespace gui
