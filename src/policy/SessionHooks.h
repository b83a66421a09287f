// The engine hooks that several parts of the session policy handle, as ordered chains: each part
// adds its handler at a named step, and the steps' order below is the order they run in. Owned
// by SessionPolicy; the parts add to it in their install(). Loop thread only.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/FtpSrvT.h"

namespace policy {

// What the rest of a chain does when a handler throws. Stop: the rest is skipped and the
// exception goes on (the engine then does not act on the command either). RunTheRest: every
// handler still runs, and the first exception goes on after the last one.
enum class OnFailure { Stop, RunTheRest };

template <class Step, class... Args>
class HookChain {
public:
    using Handler = std::function<void(Args...)>;

    explicit HookChain(OnFailure onFailure) : onFailure_(onFailure) {}

    // One handler per step; throws std::logic_error for a step already taken.
    void add(Step step, Handler handler) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(),
                               [step](const auto& entry) { return !(entry.first < step); });
        if (it != handlers_.end() && it->first == step)
            throw std::logic_error("hook step already has a handler");
        handlers_.emplace(it, step, std::move(handler));
    }

    void operator()(Args... args) const {
        if (onFailure_ == OnFailure::Stop) {
            for (const auto& entry : handlers_)
                entry.second(args...);
            return;
        }
        std::exception_ptr failure;
        for (const auto& entry : handlers_) {
            try {
                entry.second(args...);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    bool empty() const { return handlers_.empty(); }

private:
    OnFailure onFailure_;
    std::vector<std::pair<Step, Handler>> handlers_;  // in step order
};

struct SessionHooks {
    // A new connection: admission may refuse it; one still connected then waits for its login.
    enum class ConnectStep { Admission, LoginTimeout };
    // Each command line, before the engine acts on it: the line is logged before any part
    // acts on it, and the idle row is refreshed before USER logs the session out.
    enum class CommandStep { Activity, ProtocolLog, IdleTimeout, Spy, Logout, Site };
    // Each reply, before it is sent: the waiting lines go in, then the reply is logged as sent.
    enum class AnswerStep { ReplyLines, ProtocolLog };
    // The session's end: its bookkeeping goes first, then the clean-up that reports the end.
    enum class DisconnectStep { ReplyLines, LoginTimeout, IdleTimeout, Admission };

    using Server = engine::TFtpServer;
    using Session = engine::TFtpCtrlSocket;
    using Text = engine::TFtpString;

    HookChain<ConnectStep, Server&, Session&, int> connect{OnFailure::Stop};
    HookChain<CommandStep, Server&, Session&, Text&, Text&, Text&> command{OnFailure::Stop};
    HookChain<AnswerStep, Server&, Session&, Text&> answer{OnFailure::Stop};
    // Every record of the session goes, whatever fails on the way.
    HookChain<DisconnectStep, Server&, Session&, int> disconnect{OnFailure::RunTheRest};

    // Points the server's connect, command, answer and disconnect hooks at the chains. The
    // chains must outlive the server or its hooks must be cleared first.
    void install(engine::TFtpServer& server);
};

}  // namespace policy
