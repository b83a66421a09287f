// Opens N idle control connections to a running server, then measures NOOP round trips on
// one more connection while they stay connected, and the server's resident memory growth.
//
//   idle_connections --port P --pid SERVER_PID [--count 5000] [--samples 2000]
//
// The server's open-file limit must allow the count (ulimit -n).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Reads the VmRSS line of /proc/PID/status; atol skips the spaces after the label and stops at the
// unit, so the result is in KiB. It returns -1 when the file or the line is absent.
long residentKiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads until a final reply line ("ddd" alone or "ddd text") has arrived.
bool readReply(int fd, std::string& buf) {
    // buf is cleared on entry, so anything after the final line is dropped; each caller sends only
    // after the previous reply has ended, so nothing is lost.
    buf.clear();
    char tmp[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Five seconds without data counts as a failure, so a stalled server ends the run instead
        // of hanging it.
        if (poll(&p, 1, 5000) <= 0)
            return false;
        ssize_t n = read(fd, tmp, sizeof tmp);
        if (n <= 0)
            return false;
        buf.append(tmp, n);
        size_t start = 0;
        // Complete lines are rescanned from the start of buf after every read. Continuation lines
        // such as "220-Welcome" are passed over until a line ends the reply.
        for (size_t nl; (nl = buf.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = buf.substr(start, nl - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A line ends the reply when it is exactly three characters ("220") or has a space at
            // index 3 ("200 OK").
            if (line.size() >= 3 && (line.size() == 3 || line[3] == ' '))
                return true;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0, pid = 0, count = 5000, samples = 2000;
    // Arguments are read as key/value pairs. Unknown keys are ignored, a trailing key with no
    // value is dropped, and atoi turns a non-number into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        int v = std::atoi(argv[i + 1]);
        if (k == "--port")
            port = v;
        else if (k == "--pid")
            pid = v;
        else if (k == "--count")
            count = v;
        else if (k == "--samples")
            samples = v;
    }
    // Port and pid have no defaults; 0 from a missing or non-numeric value gives the usage
    // message.
    if (!port || !pid) {
        std::fprintf(stderr, "usage: idle_connections --port P --pid PID [--count N]\n");
        return 2;
    }
    std::string reply;
    long before = residentKiB(pid);
    std::vector<int> fds;
    // Each connection waits for its greeting before the next one opens, so every session exists on
    // the server before the second memory sample.
    for (int i = 0; i < count; ++i) {
        int fd = connectTo(port);
        if (fd < 0 || !readReply(fd, reply)) {
            std::fprintf(stderr, "connection %d failed\n", i);
            return 1;
        }
        fds.push_back(fd);
    }
    // A half-second pause before sampling lets the server's memory settle after the last accept.
    usleep(500 * 1000);
    long after = residentKiB(pid);

    // The probe opens after the memory sample, so its own session is not counted in the growth.
    int probe = connectTo(port);
    if (probe < 0 || !readReply(probe, reply))
        return 1;
    std::vector<double> us;
    // Each sample times one NOOP write plus the wait for its final reply. Any failure exits with
    // status 1.
    for (int i = 0; i < samples; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (write(probe, "NOOP\r\n", 6) != 6 || !readReply(probe, reply))
            return 1;
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // After sorting, percentiles are indexes. With 2000 samples the median is us[1000], p99 is
    // us[1980] and max is the last.
    std::sort(us.begin(), us.end());
    std::printf("connections: %d\n", count);
    // Growth is divided by count, e.g. 50000 KiB more over 5000 connections prints 10.0.
    std::printf("server RSS: %ld KiB before, %ld KiB after (%.1f KiB per connection)\n", before,
                after, double(after - before) / count);
    std::printf("NOOP round trip: median %.0f us, p99 %.0f us, max %.0f us\n", us[us.size() / 2],
                us[us.size() * 99 / 100], us.back());
    for (int fd : fds)
        close(fd);
    close(probe);
    return 0;
}
