// Stress: the real tarnby-ftp --headless under heavy and hostile load while one normal client
// times NOOP round trips all along. Phases, each on top of the sessions opened before:
//   baseline      nothing else connected
//   open          N sessions connect and log in (256 logins in flight)
//   hold          the N sessions stay connected, idle
//   transfers     M more sessions at once, each downloading and uploading a small and a large
//                 file over and over; every byte is checked (downloads against the pattern,
//                 uploads read back from the disk) and the throughput reported
//   storm         connect, greeting, QUIT at a set rate
//   storm-max     the same as fast as one client thread can go
//   slow          slow readers (commands sent, replies never read), slow writers (a byte at a
//                 time), lines left without an end, one line longer than the server's buffer,
//                 slow downloads and slow uploads
//   everything    the slow clients go on and the storm comes back at its set rate
//   check         nothing may be lost: every session answers NOOP, every slow reader gets every
//                 reply, every unfinished line is answered once it ends, every download arrives
//                 whole and every upload is stored whole
//   drop          all sessions hang up at once Prints NOOP p50/p99 per phase, connects per second
//   and the server's memory;
// exits 1 when a check or the 5 ms p99 goal fails.
//
//   stress [--exe PATH] [--sessions 10000] [--open-parallel 16] [--storm-rate 2000]
//          [--storm-parallel 32] [--slow 20] [--seconds 5] [--realtime 1]
//          [--transfer-sessions 1000]
//          [--phases baseline,open,...]
//
// PATH defaults to tarnby-ftp in ../src beside this program. The in-flight counts set how much
// work queues up in front of the normal client: each login or connection in flight is work the
// single-threaded server does before it gets to the NOOP. Raises its own open-file limit to
// the hard limit; the server inherits it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTimeoutMs = 10000;  // any single wait of a client: past it, something is lost
constexpr size_t kBigFile = 16 << 20;
constexpr size_t kUploadSize = 256 << 10;
constexpr size_t kSmallFile = 4 << 10;  // the transfers phase's two sizes
constexpr size_t kLargeFile = 1 << 20;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

char patternByte(size_t i) {
    return static_cast<char>((i * 131 + i / 4096) & 0xFF);
}

// ---- The server process ----

long statusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// User plus system CPU time of the process, in milliseconds.
double cpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the command name: state is field 3; utime and stime are 14 and 15.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int spawnAndWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

int connectBlocking(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

struct Server {
    std::string dir, home;
    pid_t pid = -1;
    int port = 0;

    // realtime: the server runs under SCHED_FIFO, so that a machine busy with other work
    // (compilers of the same machine) does not decide its latency.
    bool start(const std::string& exe, bool realtime) {
        char pattern[] = "/tmp/tarnby_stress.XXXXXX";
        dir = mkdtemp(pattern);
        home = dir + "/home";
        std::filesystem::create_directories(home);
        std::string big(kBigFile, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = patternByte(i);
        std::ofstream(home + "/big.bin", std::ios::binary) << big;
        std::ofstream(home + "/small.bin", std::ios::binary) << big.substr(0, kSmallFile);
        std::ofstream(home + "/large.bin", std::ios::binary) << big.substr(0, kLargeFile);
        if (spawnAndWait({exe, "--home", dir, "user", "add", "bench", "--password", "pw", "--dir",
                          home, "--perm", "RWDAMLSK"}) != 0)
            return false;
        port = freePort();
        const std::string portText = std::to_string(port);
        std::vector<std::string> args{exe,      "--headless", "--home", dir,
                                      "--port", portText,     "--bind", "127.0.0.1"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Log lines go to the log files as usual; the screen copy is thrown away.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (realtime) {
            sched_param param{};
            param.sched_priority = 1;
            posix_spawnattr_setschedpolicy(&attr, SCHED_FIFO);
            posix_spawnattr_setschedparam(&attr, &param);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSCHEDULER);
        }
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return false;
        for (int i = 0; i < 500; ++i) {
            if (const int fd = connectBlocking(port); fd >= 0) {
                close(fd);
                return true;
            }
            usleep(10000);
        }
        return false;
    }
    bool alive() const { return waitpid(pid, nullptr, WNOHANG) == 0; }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
};

// ---- Replies ----

// Takes reply lines off the front of buf up to the first final one ("ddd text"); its code, or 0
// when no final line has arrived yet. The final line goes to *line when asked.
int takeFinal(std::string& buf, std::string* line = nullptr) {
    size_t start = 0;
    for (size_t nl; (nl = buf.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (nl - start >= 4 && buf[start + 3] == ' ') {
            const int code = std::atoi(buf.substr(start, 3).c_str());
            if (line)
                *line = buf.substr(start, nl - start);
            buf.erase(0, nl + 1);
            return code;
        }
    }
    return 0;
}

// Blocking helpers for the few clients that run a conversation of their own.
struct Conversation {
    int fd = -1;
    std::string in;

    // The next final reply's code; 0 on time-out or close. A time-out of 0 takes only what
    // has already arrived.
    int reply(int timeoutMs = kTimeoutMs) {
        const auto start = Clock::now();
        for (;;) {
            if (const int code = takeFinal(in, &last))
                return code;
            const int left = timeoutMs - static_cast<int>(msSince(start));
            pollfd p{fd, POLLIN, 0};
            if (left < 0 || poll(&p, 1, left) <= 0)
                return 0;
            char tmp[65536];
            const ssize_t n = recv(fd, tmp, sizeof tmp, 0);
            if (n <= 0)
                return 0;
            in.append(tmp, static_cast<size_t>(n));
        }
    }
    bool send(const std::string& line) {
        const std::string out = line + "\r\n";
        return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == ssize_t(out.size());
    }
    int command(const std::string& line) { return send(line) ? reply() : 0; }
    bool login(int port) {
        fd = connectBlocking(port);
        return fd >= 0 && reply() == 220 && command("USER bench") == 331 &&
               command("PASS pw") == 230;
    }
    // A passive data connection; rcvBuf > 0 shrinks its receive buffer first.
    int passive(int rcvBuf = 0) {
        if (!send("PASV") || reply() != 227)
            return -1;
        const size_t open = last.find('(');
        int n[6];
        if (open == std::string::npos || std::sscanf(last.c_str() + open, "(%d,%d,%d,%d,%d,%d)",
                                                     &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
            return -1;
        const int data = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (rcvBuf > 0)
            setsockopt(data, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(n[4] * 256 + n[5]));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(data, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(data);
            return -1;
        }
        return data;
    }
    std::string last;  // the last final reply line
};

// ---- Many connections, each running a short script, on one epoll set ----

constexpr int kEof = -1;  // expect the server to close the connection
struct Step {
    std::string send;  // empty: send nothing, only wait (the greeting, the close after QUIT)
    int expect;
};
using Script = std::vector<Step>;

class Driver {
public:
    Driver() : ep_(epoll_create1(EPOLL_CLOEXEC)) {}
    ~Driver() { close(ep_); }

    // Connects from 127.0.0.<from> (0: any local address) and runs the script.
    void launch(int port, int from, const Script& script) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (from) {
            // Each source address has ports of its own; the port is chosen at connect.
            setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(from - 1));
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (rc != 0 && errno != EINPROGRESS) {
            if (onDone)
                onDone(fd, false);
            return;
        }
        add(fd, script, true);
    }
    // Runs the script on a connection that is already open.
    void run(int fd, const Script& script) {
        add(fd, script, false);
        sendStep(fd, conns_.at(fd));
    }
    void poll(int timeoutMs) {
        epoll_event events[256];
        const int n = epoll_wait(ep_, events, 256, timeoutMs);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            auto it = conns_.find(fd);
            if (it != conns_.end())
                event(fd, it->second, events[i].events);
        }
        const auto now = Clock::now();
        std::vector<int> late;
        for (const auto& [fd, c] : conns_)
            if (now - c.since > std::chrono::milliseconds(kTimeoutMs))
                late.push_back(fd);
        for (int fd : late)
            finish(fd, false);
    }
    size_t running() const { return conns_.size(); }
    // Called when a script ends; the connection is out of the set, its fd the caller's.
    std::function<void(int fd, bool ok)> onDone;

private:
    struct Conn {
        const Script* script;
        size_t step = 0;
        bool connecting;
        std::string in;
        Clock::time_point since = Clock::now();
    };

    void add(int fd, const Script& script, bool connecting) {
        conns_.emplace(fd, Conn{&script, 0, connecting, {}, Clock::now()});
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | (connecting ? EPOLLOUT : 0u);
        ev.data.fd = fd;
        epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
    }
    void event(int fd, Conn& c, uint32_t ev) {
        if (c.connecting) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0 || (ev & EPOLLERR))
                return finish(fd, false);
            if (!(ev & EPOLLOUT))
                return;
            c.connecting = false;
            epoll_event mod{};
            mod.events = EPOLLIN | EPOLLRDHUP;
            mod.data.fd = fd;
            epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &mod);
            if (!sendStep(fd, c))
                return;
        }
        bool eof = false;
        char tmp[16384];
        for (;;) {
            const ssize_t n = recv(fd, tmp, sizeof tmp, 0);
            if (n > 0) {
                c.in.append(tmp, static_cast<size_t>(n));
                continue;
            }
            eof = n == 0 || (errno != EAGAIN && errno != EINTR);
            break;
        }
        while (c.step < c.script->size()) {
            const Step& s = (*c.script)[c.step];
            if (s.expect == kEof) {
                if (!eof)
                    return;
            } else {
                const int code = takeFinal(c.in);
                if (code == 0)
                    return eof ? finish(fd, false) : void();
                if (code != s.expect)
                    return finish(fd, false);
            }
            ++c.step;
            if (!sendStep(fd, c))
                return;
        }
        finish(fd, true);
    }
    // Sends the current step's line, if any; false when the script has ended with a failure.
    bool sendStep(int fd, Conn& c) {
        if (c.step >= c.script->size())
            return true;
        const std::string& line = (*c.script)[c.step].send;
        if (line.empty())
            return true;
        const std::string out = line + "\r\n";
        if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size())) {
            finish(fd, false);
            return false;
        }
        return true;
    }
    void finish(int fd, bool ok) {
        epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
        conns_.erase(fd);
        if (onDone)
            onDone(fd, ok);
    }

    int ep_;
    std::unordered_map<int, Conn> conns_;
};

const Script kLogin{{"", 220}, {"USER bench", 331}, {"PASS pw", 230}};
const Script kStorm{{"", 220}, {"QUIT", 221}, {"", kEof}};
const Script kNoop{{"NOOP", 200}};

// ---- The normal client ----

struct Phase {
    std::string name;
    double seconds = 0;
    std::vector<double> noopUs;
    std::string note;
    long rssKiB = 0;
    double cpuMs = 0;  // the server's
    long ops = 0;      // logins or connects done, for the server's CPU time per operation
};

class Probe {
public:
    Probe(int port, std::vector<Phase>& phases) : phases_(phases) { ok_ = conv_.login(port); }
    bool ok() const { return ok_; }
    void start() {
        thread_ = std::thread([this] {
            // The measuring thread must not wait behind the load generators for a CPU, or the
            // figures show the client's scheduling instead of the server's answer.
            sched_param param{};
            param.sched_priority = 1;
            realtime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            loop();
        });
    }
    bool realtime() const { return realtime_; }
    void setPhase(size_t phase) { phase_ = phase; }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(conv_.fd);
    }
    long failures() const { return failures_; }
    std::mutex lock;  // guards the phases' samples

private:
    void loop() {
        while (!stop_) {
            const auto t0 = Clock::now();
            const size_t phase = phase_;
            if (conv_.command("NOOP") != 200) {
                ++failures_;
                return;
            }
            const double us = msSince(t0) * 1000;
            {
                std::lock_guard<std::mutex> guard(lock);
                phases_[phase].noopUs.push_back(us);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    Conversation conv_;
    std::vector<Phase>& phases_;
    std::atomic<size_t> phase_{0};
    std::atomic<bool> stop_{false};
    std::atomic<long> failures_{0};
    std::atomic<bool> realtime_{false};
    bool ok_ = false;
    std::thread thread_;
};

// ---- Load ----

// Opens and logs in `count` sessions, `parallel` logins at a time; the fds of those that made
// it.
std::vector<int> openSessions(int port, int count, int parallel, long& failed) {
    Driver driver;
    std::vector<int> fds;
    driver.onDone = [&](int fd, bool ok) {
        if (ok) {
            fds.push_back(fd);
        } else {
            ++failed;
            close(fd);
        }
    };
    int started = 0;
    while (started < count || driver.running() > 0) {
        while (started < count && static_cast<int>(driver.running()) < parallel) {
            driver.launch(port, 0, kLogin);
            ++started;
        }
        driver.poll(10);
    }
    return fds;
}

// Connect, greeting, QUIT for `seconds`, at `rate` per second (0: as fast as `parallel`
// connections in flight go). Returns the connects completed; failures are added to `failed`.
long storm(int port, int rate, int parallel, double seconds, long& failed) {
    Driver driver;
    long done = 0;
    driver.onDone = [&](int fd, bool ok) {
        ok ? ++done : ++failed;
        close(fd);
    };
    const auto start = Clock::now();
    long started = 0;
    int from = 0;
    while (msSince(start) < seconds * 1000 || driver.running() > 0) {
        const double elapsed = msSince(start) / 1000;
        const long due = rate > 0 ? static_cast<long>(elapsed * rate) : started + parallel;
        while (elapsed < seconds && started < due &&
               static_cast<int>(driver.running()) < parallel) {
            // Spread over 16 source addresses so that client ports never run out.
            driver.launch(port, 2 + (from++ % 16), kStorm);
            ++started;
        }
        driver.poll(1);
    }
    return done;
}

// The slow and broken clients, driven every 100 ms on a thread of their own.
class SlowClients {
public:
    SlowClients(int port, std::string home) : port_(port), home_(std::move(home)) {}

    bool start(int each) {
        for (int i = 0; i < each; ++i) {
            if (!startReader() || !startWriter() || !startUnended() || !startDownload() ||
                !startUpload(i))
                return false;
        }
        // Longer than the line buffer without an end: refused and closed, never buffered.
        Conversation c;
        if (!c.login(port_))
            return false;
        const std::string endless(3000, 'A');
        ::send(c.fd, endless.data(), endless.size(), MSG_NOSIGNAL);
        overlong_ = c;
        thread_ = std::thread([this] {
            while (!stop_) {
                tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        return true;
    }

    // Stops trickling, completes everything and checks it; problems are appended to `lost`.
    void finish(std::vector<std::string>& lost) {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        finishReaders(lost);
        finishWriters(lost);
        for (auto& c : unended_)
            if (!c.send("P") || c.reply() != 200)
                lost.push_back("an unfinished line was not answered once it ended");
        if (overlong_.reply() != 500 || overlong_.reply(2000) != 0)
            lost.push_back("the over-long line was not refused and closed");
        finishDownloads(lost);
        finishUploads(lost);
    }
    std::string summary() const {
        return std::to_string(readers_.size()) + " slow readers (" + std::to_string(pipelined()) +
               " unread commands), " + std::to_string(writers_.size()) + " slow writers, " +
               std::to_string(unended_.size()) + " lines without end, " +
               std::to_string(downloads_.size()) + " slow downloads, " +
               std::to_string(uploads_.size()) + " slow uploads";
    }

private:
    struct Reader {
        Conversation c;
        long sent = 0;
        std::string pending;  // the part of a line the socket did not take
    };
    struct Writer {
        Conversation c;
        size_t pos = 0;
        long commands = 0, replies = 0;
    };
    struct Transfer {
        Conversation c;
        int data = -1;
        size_t bytes = 0;
        std::string name;
    };

    long pipelined() const {
        long n = 0;
        for (const auto& r : readers_)
            n += r.sent;
        return n;
    }
    bool startReader() {
        Reader r;
        if (!r.c.login(port_))
            return false;
        fcntl(r.c.fd, F_SETFL, O_NONBLOCK);
        readers_.push_back(std::move(r));
        return true;
    }
    bool startWriter() {
        Writer w;
        if (!w.c.login(port_))
            return false;
        writers_.push_back(std::move(w));
        return true;
    }
    bool startUnended() {
        Conversation c;
        if (!c.login(port_) || ::send(c.fd, "NOO", 3, MSG_NOSIGNAL) != 3)
            return false;
        unended_.push_back(c);
        return true;
    }
    bool startDownload() {
        Transfer t;
        if (!t.c.login(port_) || t.c.command("TYPE I") != 200)
            return false;
        t.data = t.c.passive(4096);
        if (t.data < 0 || t.c.command("RETR big.bin") != 150)
            return false;
        downloads_.push_back(std::move(t));
        return true;
    }
    bool startUpload(int i) {
        Transfer t;
        t.name = "up" + std::to_string(i) + ".bin";
        if (!t.c.login(port_) || t.c.command("TYPE I") != 200)
            return false;
        t.data = t.c.passive();
        if (t.data < 0 || t.c.command("STOR " + t.name) != 150)
            return false;
        uploads_.push_back(std::move(t));
        return true;
    }

    void tick() {
        // Commands whose replies are never read, until the server stops reading them.
        const std::string line = "NOOP " + std::string(200, 'r') + "\r\n";
        for (auto& r : readers_) {
            for (int k = 0; k < 64; ++k) {
                if (r.pending.empty())
                    r.pending = line;
                const ssize_t n = ::send(r.c.fd, r.pending.data(), r.pending.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                r.pending.erase(0, static_cast<size_t>(n));
                if (r.pending.empty())
                    ++r.sent;
            }
        }
        static const std::string command = "NOOP\r\n";
        for (auto& w : writers_) {
            ::send(w.c.fd, &command[w.pos], 1, MSG_NOSIGNAL);
            if (++w.pos == command.size()) {
                w.pos = 0;
                ++w.commands;
            }
            while (w.replies < w.commands && w.c.reply(0) == 200)
                ++w.replies;
        }
        char tmp[4096];
        for (auto& d : downloads_) {
            const ssize_t n = recv(d.data, tmp, sizeof tmp, MSG_DONTWAIT);
            if (n > 0)
                d.bytes += static_cast<size_t>(n);
        }
        for (auto& u : uploads_) {
            if (u.bytes + 1024 < kUploadSize)
                u.bytes += sendPattern(u.data, u.bytes, 1024);
        }
    }
    static size_t sendPattern(int fd, size_t from, size_t length) {
        std::string block(length, '\0');
        for (size_t i = 0; i < length; ++i)
            block[i] = patternByte(from + i);
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::send(fd, block.data() + done, length - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    void finishReaders(std::vector<std::string>& lost) {
        for (auto& r : readers_) {
            // The server reads the rest only as its replies are taken.
            long replies = 0;
            const auto start = Clock::now();
            while ((replies < r.sent || !r.pending.empty()) && msSince(start) < kTimeoutMs) {
                if (!r.pending.empty()) {
                    const ssize_t n =
                        ::send(r.c.fd, r.pending.data(), r.pending.size(), MSG_NOSIGNAL);
                    if (n > 0)
                        r.pending.erase(0, static_cast<size_t>(n));
                    if (r.pending.empty())
                        ++r.sent;
                }
                if (const int code = r.c.reply(10); code == 200)
                    ++replies;
                else if (code != 0)
                    break;
            }
            if (replies != r.sent)
                lost.push_back("a slow reader got " + std::to_string(replies) + " of " +
                               std::to_string(r.sent) + " replies");
        }
    }
    void finishWriters(std::vector<std::string>& lost) {
        for (auto& w : writers_) {
            static const std::string command = "NOOP\r\n";
            if (w.pos > 0) {
                ::send(w.c.fd, &command[w.pos], command.size() - w.pos, MSG_NOSIGNAL);
                ++w.commands;
            }
            while (w.replies < w.commands && w.c.reply() == 200)
                ++w.replies;
            if (w.replies != w.commands)
                lost.push_back("a slow writer lost replies");
        }
    }
    void finishDownloads(std::vector<std::string>& lost) {
        for (auto& d : downloads_) {
            char tmp[65536];
            for (pollfd p{d.data, POLLIN, 0}; poll(&p, 1, kTimeoutMs) > 0;) {
                const ssize_t n = recv(d.data, tmp, sizeof tmp, 0);
                if (n <= 0)
                    break;
                d.bytes += static_cast<size_t>(n);
            }
            close(d.data);
            if (d.bytes != kBigFile || d.c.reply() != 226)
                lost.push_back("a slow download arrived with " + std::to_string(d.bytes) +
                               " bytes");
        }
    }
    void finishUploads(std::vector<std::string>& lost) {
        for (auto& u : uploads_) {
            u.bytes += sendPattern(u.data, u.bytes, kUploadSize - u.bytes);
            shutdown(u.data, SHUT_WR);
            char tmp[256];
            for (pollfd p{u.data, POLLIN, 0}; poll(&p, 1, kTimeoutMs) > 0;)
                if (recv(u.data, tmp, sizeof tmp, 0) <= 0)
                    break;
            close(u.data);
            const int code = u.c.reply();
            std::ifstream in(home_ + "/" + u.name, std::ios::binary);
            const std::string stored((std::istreambuf_iterator<char>(in)), {});
            bool same = stored.size() == kUploadSize;
            for (size_t i = 0; same && i < stored.size(); ++i)
                same = stored[i] == patternByte(i);
            if (code != 226 || !same)
                lost.push_back("a slow upload was stored with " + std::to_string(stored.size()) +
                               " bytes (reply " + std::to_string(code) + ")");
        }
    }

    int port_;
    std::string home_;
    std::vector<Reader> readers_;
    std::vector<Writer> writers_;
    std::vector<Conversation> unended_;
    std::vector<Transfer> downloads_, uploads_;
    Conversation overlong_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// ---- Many sessions transferring at once ----

// Each of `sessions` threads logs in and, until `seconds` have passed (at least once), downloads
// small.bin and large.bin and uploads a small and a large file of its own content. Downloads
// are compared with the pattern as they arrive; uploads are read back from the disk at the end.
class TransferLoad {
public:
    TransferLoad(int port, std::string home) : port_(port), home_(std::move(home)) {
        pattern_.resize(kLargeFile + kShifts);
        for (size_t i = 0; i < pattern_.size(); ++i)
            pattern_[i] = patternByte(i);
    }

    std::string run(int sessions, double seconds, std::vector<std::string>& lost) {
        const auto start = Clock::now();
        const auto until = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
        std::vector<std::thread> threads;
        threads.reserve(static_cast<size_t>(sessions));
        for (int i = 0; i < sessions; ++i)
            threads.emplace_back([this, i, until] { session(i, until); });
        for (auto& t : threads)
            t.join();
        const double secs = msSince(start) / 1000;
        for (int i = 0; i < sessions; ++i)
            for (const size_t size : {kSmallFile, kLargeFile})
                if (!storedIntact(i, size))
                    ++corrupt_;
        if (failed_)
            lost.push_back(std::to_string(failed_.load()) + " transfers failed");
        for (const auto& w : whys_)
            lost.push_back("  failed: " + w);
        if (corrupt_)
            lost.push_back(std::to_string(corrupt_.load()) + " files arrived altered");
        char text[200];
        std::snprintf(text, sizeof text,
                      "%d sessions, %ld files, %.1f MB moved, %.1f MB/s, %.0f files/s, %ld failed, "
                      "%ld altered",
                      sessions, files_.load(), bytes_ / 1e6, bytes_ / 1e6 / secs, files_ / secs,
                      failed_.load(), corrupt_.load());
        return text;
    }

private:
    static std::string uploadName(int session, size_t size) {
        return "up-" + std::to_string(session) + "-" + std::to_string(size) + ".bin";
    }
    // A session's own upload content: the pattern from an offset of its own, so that files
    // that changed places would show.
    std::string_view uploadContent(int session, size_t size) const {
        return std::string_view(pattern_).substr(static_cast<size_t>(session) * 7919 % kShifts,
                                                 size);
    }
    bool storedIntact(int session, size_t size) const {
        std::ifstream in(home_ + "/" + uploadName(session, size), std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        return got == uploadContent(session, size);
    }

    void session(int index, Clock::time_point until) {
        Conversation c;
        const auto t0 = Clock::now();
        if (!c.login(port_) || c.command("TYPE I") != 200) {
            why("after " + std::to_string(static_cast<long>(msSince(t0))) + " ms");
            why("login: " + (c.fd < 0 ? "connect: " + std::string(strerror(errno))
                                      : "'" + c.last + "' '" + c.in + "'"));
            ++failed_;
            close(c.fd);
            return;
        }
        const std::string_view small = uploadContent(index, kSmallFile);
        const std::string_view large = uploadContent(index, kLargeFile);
        do {
            for (const auto& [name, size] :
                 {std::pair<const char*, size_t>{"small.bin", kSmallFile},
                  {"large.bin", kLargeFile}})
                count(download(c, name, size), size);
            count(upload(c, uploadName(index, kSmallFile), small), kSmallFile);
            count(upload(c, uploadName(index, kLargeFile), large), kLargeFile);
        } while (Clock::now() < until);
        c.command("QUIT");
        close(c.fd);
    }
    void count(bool ok, size_t size) {
        if (!ok) {
            ++failed_;
            return;
        }
        ++files_;
        bytes_ += static_cast<long>(size);
    }
    // Waits for the data connection; false on time-out or error.
    static bool waitFor(int fd, short events) {
        pollfd p{fd, events, 0};
        return poll(&p, 1, kTimeoutMs) > 0 && !(p.revents & POLLNVAL);
    }
    bool download(Conversation& c, const char* name, size_t size) {
        const int data = c.passive();
        if (data < 0 || !c.send(std::string("RETR ") + name) || c.reply() != 150) {
            why("RETR start: " + c.last);
            close(data);
            return false;
        }
        size_t got = 0;
        bool same = true;
        char buf[65536];
        while (waitFor(data, POLLIN)) {
            const ssize_t n = recv(data, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n && same; ++i)
                same = buf[i] == patternByte(got + static_cast<size_t>(i));
            got += static_cast<size_t>(n);
        }
        close(data);
        const int end = c.reply();
        if (end != 226 || got != size || !same)
            why("RETR end: " + c.last + " got " + std::to_string(got) + (same ? "" : " altered"));
        return end == 226 && got == size && same;
    }
    void why(const std::string& text) {
        std::lock_guard<std::mutex> guard(whyLock_);
        if (whys_.size() < 5)
            whys_.push_back(text);
    }
    bool upload(Conversation& c, const std::string& name, std::string_view content) {
        const int data = c.passive();
        if (data < 0 || !c.send("STOR " + name) || c.reply() != 150) {
            why("STOR start: " + c.last);
            close(data);
            return false;
        }
        size_t sent = 0;
        while (sent < content.size() && waitFor(data, POLLOUT)) {
            const ssize_t n =
                ::send(data, content.data() + sent, content.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(data);
        const int end = c.reply();
        if (end != 226 || sent != content.size())
            why("STOR end: " + c.last + " sent " + std::to_string(sent));
        return end == 226 && sent == content.size();
    }

    static constexpr size_t kShifts = 65536;
    int port_;
    std::string home_;
    std::string pattern_;
    std::atomic<long> files_{0}, bytes_{0}, failed_{0}, corrupt_{0};
    std::mutex whyLock_;
    std::vector<std::string> whys_;  // the first failures, as the client saw them
};

// Every session still answers.
long checkSessions(const std::vector<int>& fds) {
    Driver driver;
    long failed = 0;
    driver.onDone = [&](int, bool ok) { failed += ok ? 0 : 1; };
    for (int fd : fds)
        driver.run(fd, kNoop);
    while (driver.running() > 0)
        driver.poll(10);
    return failed;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void raiseFileLimit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

struct Options {
    std::string exe;
    int sessions = 10000;
    int openParallel = 16;  // logins in flight while the sessions open
    int stormRate = 2000;
    int stormParallel = 32;  // connections in flight in a storm
    int slowEach = 20;
    double seconds = 5;
    bool realtime = false;
    int transferSessions = 1000;
    std::string only;  // comma-separated phase names; empty: all
};

Options parseOptions(int argc, char** argv) {
    Options o;
    o.exe = std::filesystem::path(argv[0]).parent_path() / "../src/tarnby-ftp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--exe")
            o.exe = v;
        else if (k == "--sessions")
            o.sessions = std::atoi(v.c_str());
        else if (k == "--open-parallel")
            o.openParallel = std::max(1, std::atoi(v.c_str()));
        else if (k == "--storm-rate")
            o.stormRate = std::atoi(v.c_str());
        else if (k == "--storm-parallel")
            o.stormParallel = std::max(1, std::atoi(v.c_str()));
        else if (k == "--slow")
            o.slowEach = std::atoi(v.c_str());
        else if (k == "--seconds")
            o.seconds = std::atof(v.c_str());
        else if (k == "--realtime")
            o.realtime = v == "1" || v == "yes";
        else if (k == "--transfer-sessions")
            o.transferSessions = std::max(1, std::atoi(v.c_str()));
        else if (k == "--phases")
            o.only = "," + v + ",";
        else
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    raiseFileLimit();
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_cur < static_cast<rlim_t>(o.sessions) + 2000)
        std::fprintf(stderr, "open-file limit %lu is too low for %d sessions\n",
                     static_cast<unsigned long>(r.rlim_cur), o.sessions);

    Server server;
    if (!server.start(o.exe, o.realtime)) {
        std::fprintf(stderr, "server did not start (%s)\n", o.exe.c_str());
        server.stop();
        return 1;
    }
    const std::vector<std::string> names{"baseline",  "open", "hold",       "transfers", "storm",
                                         "storm-max", "slow", "everything", "check",     "drop"};
    std::vector<Phase> phases;
    for (const auto& n : names)
        phases.push_back(Phase{n, 0, {}, {}, 0, 0, 0});
    Probe probe(server.port, phases);
    if (!probe.ok()) {
        std::fprintf(stderr, "the normal client could not log in\n");
        server.stop();
        return 1;
    }
    const long rssStart = statusKiB(server.pid, "VmRSS:");
    long rssSessions = rssStart;
    probe.start();

    long failedLogins = 0, failedStorm = 0;
    std::vector<int> fds;
    SlowClients slow(server.port, server.home);
    bool slowStarted = false;
    std::vector<std::string> lost;
    const auto run = [&](size_t index, const std::function<std::string()>& body) {
        if (!o.only.empty() && o.only.find("," + names[index] + ",") == std::string::npos)
            return;
        probe.setPhase(index);
        const auto t0 = Clock::now();
        const double cpu0 = cpuMs(server.pid);
        phases[index].note = body();
        phases[index].seconds = msSince(t0) / 1000;
        phases[index].cpuMs = cpuMs(server.pid) - cpu0;
        phases[index].rssKiB = statusKiB(server.pid, "VmRSS:");
    };
    const auto sleepPhase = [&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
        return std::string();
    };
    const auto stormPhase = [&](size_t index, int rate) {
        const long before = failedStorm;
        const long done = storm(server.port, rate, o.stormParallel, o.seconds, failedStorm);
        phases[index].ops = done;
        char text[128];
        std::snprintf(text, sizeof text, "%.0f connects/s, %ld failed", done / o.seconds,
                      failedStorm - before);
        return std::string(text);
    };

    run(0, sleepPhase);
    run(1, [&] {
        const auto t0 = Clock::now();
        fds = openSessions(server.port, o.sessions, o.openParallel, failedLogins);
        phases[1].ops = static_cast<long>(fds.size());
        rssSessions = statusKiB(server.pid, "VmRSS:");
        char text[128];
        std::snprintf(text, sizeof text, "%zu sessions at %.0f logins/s, %ld failed", fds.size(),
                      fds.size() / (msSince(t0) / 1000), failedLogins);
        return std::string(text);
    });
    run(2, sleepPhase);
    run(3, [&] {
        TransferLoad load(server.port, server.home);
        return load.run(o.transferSessions, o.seconds, lost);
    });
    run(4, [&] { return stormPhase(4, o.stormRate); });
    run(5, [&] { return stormPhase(5, 0); });
    run(6, [&] {
        slowStarted = true;
        if (!slow.start(o.slowEach))
            lost.push_back("the slow clients could not start");
        sleepPhase();
        return slow.summary();
    });
    run(7, [&] { return stormPhase(7, o.stormRate); });
    run(8, [&] {
        if (slowStarted)
            slow.finish(lost);
        if (const long silent = checkSessions(fds))
            lost.push_back(std::to_string(silent) + " sessions no longer answer NOOP");
        return "slow clients finished, every session sent NOOP";
    });
    const size_t sessionsOpened = fds.size();
    run(9, [&] {
        for (int fd : fds)
            close(fd);
        fds.clear();
        sleepPhase();
        return std::to_string(sessionsOpened) + " sessions closed at once";
    });
    probe.stop();

    if (failedLogins)
        lost.push_back(std::to_string(failedLogins) + " logins failed");
    if (failedStorm)
        lost.push_back(std::to_string(failedStorm) + " storm connections failed");
    if (probe.failures())
        lost.push_back("the normal client's NOOP failed");
    if (!server.alive())
        lost.push_back("the server is gone");

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("machine: %ld CPUs, load average %.1f; server %s; normal client %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), load[0],
                o.realtime ? "real-time (SCHED_FIFO)" : "an ordinary process",
                probe.realtime() ? "on a real-time thread" : "on an ordinary thread");
    std::printf("%-11s %6s %7s %8s %8s %8s %6s %7s %8s  %s\n", "phase", "secs", "NOOPs", "p50 us",
                "p99 us", "max us", "CPU %", "us/op", "RSS KiB", "load");
    bool fast = true;
    for (const auto& p : phases) {
        const double p99 = percentile(p.noopUs, 0.99);
        fast = fast && p99 < 5000;
        if (p.noopUs.empty())
            continue;  // not run
        std::printf("%-11s %6.1f %7zu %8.0f %8.0f %8.0f %6.0f %7.0f %8ld  %s\n", p.name.c_str(),
                    p.seconds, p.noopUs.size(), percentile(p.noopUs, 0.5), p99,
                    percentile(p.noopUs, 1.0), 100 * p.cpuMs / (p.seconds * 1000),
                    p.ops ? 1000 * p.cpuMs / static_cast<double>(p.ops) : 0.0, p.rssKiB,
                    p.note.c_str());
    }
    std::printf(
        "server memory: %ld KiB at start, %ld KiB with %zu sessions (%.2f KiB each), "
        "peak %ld KiB\n",
        rssStart, rssSessions, sessionsOpened,
        sessionsOpened == 0 ? 0.0 : double(rssSessions - rssStart) / double(sessionsOpened),
        statusKiB(server.pid, "VmHWM:"));
    for (const auto& l : lost)
        std::printf("LOST: %s\n", l.c_str());
    std::printf("%s\n", lost.empty() && fast
                            ? "goal met: NOOP p99 < 5 ms in every phase, nothing lost"
                            : "goal NOT met");
    server.stop();
    return lost.empty() && fast ? 0 : 1;
}
