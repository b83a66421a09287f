// Looks a host name up without blocking the loop: getaddrinfo runs on a helper thread and its
// result is posted back to the loop thread. An IPv4 literal needs no thread. Cancelling (or
// destroying the lookup) guarantees the callback never runs and the thread never touches the
// loop again; a thread still waiting on the resolver ends on its own. The loop must outlive
// this object; every member is called on the loop thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/EventLoop.h"

namespace irc {

class HostLookup {
public:
    // address: dotted IPv4, empty on failure; error: why it failed.
    using Done = std::function<void(const std::string& address, const std::string& error)>;

    // Lookups still waiting on the resolver, across all objects; more are refused at once.
    static constexpr int MaxPending = 8;

    explicit HostLookup(platform::EventLoop& loop) : loop_(loop) {}
    ~HostLookup() { cancel(); }
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Cancels a lookup under way, then starts one. done runs on the loop thread, never inside
    // start().
    void start(const std::string& host, Done done);
    void cancel();

private:
    struct Shared;
    platform::EventLoop& loop_;
    std::shared_ptr<Shared> current_;
};

}  // namespace irc
