/*
 * Runs host lookups off the loop thread. A literal IPv4 address or a refused lookup is answered
 * through loop_.defer; anything else goes to a detached thread that calls getaddrinfo and posts
 * the result back. Each lookup gets one Shared object, held by both the thread and the loop. Its
 * mutex and cancelled flag make finish() deliver at most once and let cancel() cut the thread off
 * from the loop.
 */
#include "irc/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace irc {

namespace {

// Counts threads still inside resolve() across every HostLookup, so their number can be capped at
// MaxPending.
std::atomic<int> pendingLookups{0};

// Blocking; helper thread only.
void resolve(const std::string& host, std::string& address, std::string& error) {
    addrinfo hints{};
    // IPv4 only, and only the first address returned is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        error = std::string("cannot resolve ") + host + ": " + ::gai_strerror(rc);
        if (found)
            ::freeaddrinfo(found);
        return;
    }
    char buf[INET_ADDRSTRLEN];
    auto* sa = reinterpret_cast<sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof buf);
    address = buf;
    ::freeaddrinfo(found);
}

}  // namespace

// Shared by the loop thread and the helper thread; `cancelled` and the post happen under the
// mutex, so once cancel() has returned the thread can no longer reach the loop.
struct HostLookup::Shared {
    std::mutex mutex;
    bool cancelled = false;
    platform::EventLoop* loop;
    Done done;  // loop thread only

    void finish(const std::string& address, const std::string& error) {
        Done fn;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (cancelled)
                return;
            // The callback is taken out under the lock and run after the lock is released, so it
            // may call start() or cancel() without deadlocking on this same mutex.
            fn = std::move(done);
            cancelled = true;  // once only
        }
        if (fn)
            fn(address, error);
    }
};

void HostLookup::start(const std::string& host, Done done) {
    cancel();
    auto shared = std::make_shared<Shared>();
    shared->loop = &loop_;
    shared->done = std::move(done);
    current_ = shared;

    in_addr literal{};
    if (::inet_pton(AF_INET, host.c_str(), &literal) == 1) {
        loop_.defer([shared, host] { shared->finish(host, ""); });
        return;
    }
    // fetch_add returns the count before this lookup. The ninth concurrent lookup therefore sees
    // 8, is refused, and gives its increment back.
    if (pendingLookups.fetch_add(1) >= MaxPending) {
        pendingLookups.fetch_sub(1);
        loop_.defer([shared, host] { shared->finish("", "too many host lookups under way"); });
        return;
    }
    try {
        std::thread([shared, host] {
            std::string address, error;
            resolve(host, address, error);
            pendingLookups.fetch_sub(1);
            // Posting under the lock is what makes cancel() final: cancel() waits for this lock,
            // and once it has set cancelled no post can follow.
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (!shared->cancelled)
                shared->loop->post([shared, address, error] { shared->finish(address, error); });
        }).detach();
    } catch (const std::exception& e) {
        pendingLookups.fetch_sub(1);
        loop_.defer([shared, msg = std::string(e.what())] {
            shared->finish("", "cannot start the host lookup: " + msg);
        });
    }
}

void HostLookup::cancel() {
    if (!current_)
        return;
    Done drop;
    {
        std::lock_guard<std::mutex> lock(current_->mutex);
        current_->cancelled = true;
        // The callback is moved out rather than destroyed inside the lock, so its captures are
        // released after the mutex is unlocked.
        drop = std::move(current_->done);
    }
    current_.reset();
}

}  // namespace irc
