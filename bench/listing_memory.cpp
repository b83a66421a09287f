// The server's resident memory while many sessions list a large directory to clients that do
// not read. Makes a fresh data directory with one account whose home holds the directory, starts
// tarnby-ftp --headless on it, logs every session in, then has each send LIST over a passive
// connection with a small receive buffer that is never read. Prints the server's VmRSS after the
// logins and once the listings have stalled.
//
//   listing_memory [--server PATH] [--sessions 100] [--entries 20000] [--name-length 40]
//                  [--dir BASE]
//
// With the default names each listing (about 2 MB) fits in the kernel's socket buffers; with
// --name-length 200 (about 5 MB) it does not, and the rest waits in the server.
// PATH defaults to the build's own server (build/src/tarnby-ftp from build/bench); BASE
// (default /tmp) gets a new folder that is removed at the end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long residentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Starts args[0] with its standard output in outFile; the pid, or exits.
pid_t spawn(const std::vector<std::string>& args, const std::string& outFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(err));
        std::exit(1);
    }
    return pid;
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

bool fileHas(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// A passive data connection whose receive buffer fills at once; never read.
int stalledPassive(benchsupport::Control& c) {
    const std::string r = c.command("PASV");
    int n[6];
    if (r.find('(') == std::string::npos ||
        std::sscanf(r.c_str() + r.find('('), "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3],
                    &n[4], &n[5]) != 6) {
        std::fprintf(stderr, "PASV: %s\n", r.c_str());
        std::exit(1);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(n[4] * 256 + n[5]));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server = (fs::path(argv[0]).parent_path() / ".." / "src" / "tarnby-ftp").string();
    std::string base = "/tmp";
    int sessions = 100, entries = 20000, nameLength = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--server")
            server = argv[i + 1];
        else if (k == "--sessions")
            sessions = std::atoi(argv[i + 1]);
        else if (k == "--entries")
            entries = std::atoi(argv[i + 1]);
        else if (k == "--name-length")
            nameLength = std::max(std::atoi(argv[i + 1]), 12);
        else if (k == "--dir")
            base = argv[i + 1];
    }
    ::signal(SIGPIPE, SIG_IGN);

    std::string pattern = base + "/listing-memory-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path data = root / "data", home = root / "home";
    fs::create_directories(data);
    fs::create_directories(home);
    for (int i = 0; i < entries; ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "file-%06d-", i);
        std::string name = head;
        name.resize(static_cast<size_t>(nameLength) - 4, 'x');
        name += ".txt";
        ::close(::open((home / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }

    const std::string log = (root / "server.out").string();
    pid_t admin = spawn({server, "--home", data.string(), "user", "add", "bench", "--password",
                         "pw", "--dir", home.string(), "--perm", "RWDAMLSK"},
                        log);
    int status = 0;
    ::waitpid(admin, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "user add failed; see %s\n", log.c_str());
        return 1;
    }
    const int port = freePort();
    const pid_t pid = spawn({server, "--headless", "--home", data.string(), "--port",
                             std::to_string(port), "--bind", "127.0.0.1"},
                            log);
    for (int i = 0; i < 500 && !fileHas(log, "listening on port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long idle = residentKiB(pid);

    std::vector<std::unique_ptr<benchsupport::Control>> controls;
    for (int i = 0; i < sessions; ++i) {
        auto c = std::make_unique<benchsupport::Control>(port);
        c->command("USER bench");
        if (c->command("PASS pw").rfind("230", 0) != 0) {
            std::fprintf(stderr, "login %d refused\n", i);
            ::kill(pid, SIGKILL);
            return 1;
        }
        controls.push_back(std::move(c));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long loggedIn = residentKiB(pid);

    std::vector<int> dataFds;
    const auto start = benchsupport::Clock::now();
    for (auto& c : controls) {
        dataFds.push_back(stalledPassive(*c));
        const std::string r = c->command("LIST");
        if (r.rfind("150", 0) != 0) {
            std::fprintf(stderr, "LIST: %s\n", r.c_str());
            ::kill(pid, SIGKILL);
            return 1;
        }
    }
    const double startSecs = benchsupport::secondsSince(start);
    // Until the server has made all it will make for readers that never read.
    long listing = residentKiB(pid), peak = listing;
    for (int stable = 0; stable < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long now = residentKiB(pid);
        stable = now == listing ? stable + 1 : 0;
        listing = now;
        peak = std::max(peak, now);
    }

    std::printf("listing_memory: %d sessions, %d entries of %d-byte names each listing\n", sessions,
                entries, nameLength);
    std::printf("  server RSS at start           %8ld KiB\n", idle);
    std::printf("  after %d logins              %8ld KiB\n", sessions, loggedIn);
    std::printf("  with %d listings unread      %8ld KiB (peak %ld KiB)\n", sessions, listing,
                peak);
    std::printf("  per listing                   %8ld KiB\n",
                (listing - loggedIn) / std::max(sessions, 1));
    std::printf("  %d LIST commands answered in  %8.3f s\n", sessions, startSecs);

    for (int fd : dataFds)
        ::close(fd);
    controls.clear();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    fs::remove_all(root);
    return 0;
}
