// A real IRC server for the client tests: ngircd in the foreground on 127.0.0.1, with its own
// configuration in a temporary directory (no PAM, no ident or DNS lookups, short ping times).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "support/TempDir.h"

// Passed to posix_spawn, so the child inherits the test's environment.
extern char** environ;

namespace irctest {

// Runs an IRC server as a child process with a configuration in its own temporary directory;
// construction writes the configuration, start launches the server and waits for it to listen, and
// destruction stops it.
class Ngircd {
public:
    // Binds port 0 on loopback, reads back the port the system assigned, and closes the socket
    // again.
    static int freePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        ::close(fd);
        return ntohs(sa.sin_port);
    }
    static constexpr const char* Name = "irc.tarnby.test";

    // Seconds of silence before the server pings a client, and for its answer (5 is the
    // server's minimum).
    explicit Ngircd(int pingSeconds = 120) : port_(freePort()) {
        // Written at construction, so start finds the file ready; the ping and pong times both use
        // pingSeconds.
        dir_.write(
            "ngircd.conf",
            "[Global]\n"
            "Name = " +
                std::string(Name) +
                "\n"
                "Info = Tarnby test server\n"
                "AdminInfo1 = Tarnby tests\nAdminInfo2 = loopback\nAdminEMail = none@invalid\n"
                "Listen = 127.0.0.1\n"
                "Ports = " +
                std::to_string(port_) +
                "\n"
                "MotdPhrase = \"Tarnby test\"\n"
                "[Limits]\n"
                "PingTimeout = " +
                std::to_string(pingSeconds) +
                "\n"
                "PongTimeout = " +
                std::to_string(pingSeconds) +
                "\n"
                "MaxConnectionsIP = 0\n"
                "[Options]\n"
                "PAM = no\nIdent = no\nDNS = no\n");
    }
    // stop returns at once when the server never started or has already stopped.
    ~Ngircd() { stop(SIGTERM); }
    Ngircd(const Ngircd&) = delete;
    Ngircd& operator=(const Ngircd&) = delete;

    int port() const { return port_; }
    std::string log() const { return dir_.read("ngircd.log"); }

    // Starts the server and waits until it takes connections; false if it does not.
    bool start() {
        std::string exe = executable();
        // No executable means false without spawning anything, which a test can use to skip.
        if (exe.empty())
            return false;
        std::string conf = dir_.file("ngircd.conf");
        std::string logFile = dir_.file("ngircd.log");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // stdin reads /dev/null; stdout appends to the log file and stderr duplicates it, so log()
        // shows both.
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        // The configuration path in argv is the file written by the constructor.
        std::vector<char*> argv = {exe.data(), const_cast<char*>("-n"), const_cast<char*>("-f"),
                                   conf.data(), nullptr};
        int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // A failed spawn leaves pid_ at -1, so stop does nothing.
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        // Up to 200 tries 20 ms apart, about 4 s in all.
        for (int i = 0; i < 200; ++i) {
            if (accepts())
                return true;
            ::usleep(20000);
        }
        return false;
    }

    // SIGTERM lets it say goodbye; SIGKILL just drops every connection.
    void stop(int signo = SIGTERM) {
        // Guards against stopping twice or stopping a server that never started.
        if (pid_ <= 0)
            return;
        ::kill(pid_, signo);
        int status;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    static std::string executable() {
        // The first of three fixed paths that is executable wins.
        for (const char* p : {"/usr/sbin/ngircd", "/usr/local/sbin/ngircd", "/usr/bin/ngircd"})
            if (::access(p, X_OK) == 0)
                return p;
        return "";
    }

    bool accepts() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port_));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A connection that succeeds shows the server is listening; the socket is closed right
        // away.
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        return ok;
    }

    testsupport::TempDir dir_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace irctest
