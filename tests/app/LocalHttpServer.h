// A small HTTP server on 127.0.0.1 for the tests of the online checks: each path answers with
// a fixed status and body, or never answers ("hang"). Runs on its own thread; remembers the
// last request's header lines.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

// Serves one connection at a time on its own thread. Each request is read up to the blank line
// that ends its headers, then matched by its exact path against answers_, and either answered and
// closed or held open.
class LocalHttpServer {
public:
    // One path's reply. When hang is set, the status and body are not used and the connection gets
    // no reply at all.
    struct Answer {
        int status = 200;
        std::string body;
        bool hang = false;
    };

    // Binding port 0 lets the kernel pick a free loopback port, which getsockname reads back. The
    // thread starts last, so serve already sees fd_ and port_ set.
    LocalHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Setting stop_ before join lets serve leave its loop within one 50 ms poll. Held connections
    // are closed only after the join, because answer appends to held_ without the mutex.
    ~LocalHttpServer() {
        stop_ = true;
        thread_.join();
        for (int fd : held_)
            ::close(fd);
        ::close(fd_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Replaces any answer already set for the path. It locks because the serving thread reads
    // answers_.
    void set(const std::string& path, Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = std::move(answer);
    }
    // Returns a copy, taken under the lock; it stays empty until a request has arrived.
    std::string lastRequest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastRequest_;
    }

private:
    // Polling with a 50 ms timeout instead of blocking in accept lets stop_ be checked regularly.
    // Requests are handled one after another, so a slow client delays the next one.
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                answer(client);
        }
    }

    void answer(int client) {
        std::string request;
        char buf[4096];
        // Stops at the end of the headers, so a request body is not waited for. A client that
        // closes or fails early leaves whatever has arrived.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, size_t(n));
        }
        // The path is the text between the first two spaces, e.g. "GET /ip HTTP/1.1" gives "/ip".
        // If no space has arrived, npos + 1 wraps start to 0.
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Answer a;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastRequest_ = request;
            const auto found = answers_.find(path);
            // Unknown paths get 404 with an empty body.
            a = found == answers_.end() ? Answer{404, "", false} : found->second;
        }
        if (a.hang) {
            held_.push_back(client);  // open, silent, until the server goes
            return;
        }
        // HTTP/1.0, Content-Length and the close after sending all mark where the body ends; the
        // reason phrase is always "X".
        const std::string head =
            "HTTP/1.0 " + std::to_string(a.status) +
            " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(a.body.size()) +
            "\r\n\r\n";
        const std::string all = head + a.body;
        size_t sent = 0;
        while (sent < all.size()) {
            // MSG_NOSIGNAL stops a client that has hung up from raising SIGPIPE in the test
            // process. A failed send abandons the rest of the reply.
            const ssize_t n = ::send(client, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        ::close(client);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::string lastRequest_;
    // Sockets of hanging answers, closed by the destructor.
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace apptest
