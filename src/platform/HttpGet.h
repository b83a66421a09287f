// HTTP GET without blocking the loop: libcurl runs on a helper thread with a time limit and a
// body limit, and the result is posted back to the loop thread. Cancelling (or destroying the
// request) guarantees the callback never runs and the thread never touches the loop again; a
// thread still in a transfer aborts at its next progress check. The loop must outlive this
// object; every member is called on the loop thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/EventLoop.h"

namespace platform {

struct HttpLimits {
    long timeoutMs = 15000;
    size_t maxBody = 64 * 1024;
};

struct HttpResult {
    bool ok = false;   // a complete 2xx answer within the limits
    long status = 0;   // the HTTP status, 0 when none came
    std::string body;  // empty unless ok
    std::string error;
};

// Blocking; never on the loop thread. The request carries the product's User-Agent and Accept
// headers and uses no proxy. `cancelled`, when given, is polled to give up early.
HttpResult httpGetBlocking(const std::string& url, const HttpLimits& limits,
                           const std::function<bool()>& cancelled = {});

class HttpGet {
public:
    using Done = std::function<void(const HttpResult& result)>;

    explicit HttpGet(EventLoop& loop) : loop_(loop) {}
    ~HttpGet() { cancel(); }
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;

    // Cancels a request under way, then starts one. done runs on the loop thread, never inside
    // start().
    void start(const std::string& url, Done done, HttpLimits limits = {});
    void cancel();

private:
    struct Shared;
    EventLoop& loop_;
    std::shared_ptr<Shared> current_;
};

}  // namespace platform
