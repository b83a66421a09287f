#include "app/Headless.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/FtpSrv.h"
#include "platform/AsyncSocket.h"
#include "platform/EventLoop.h"

namespace app {

namespace {

std::string defaultHome() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/tarnby-ftp";
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tarnby-ftp";
}

bool ensureDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "tarnby-ftp: cannot create data directory %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
}

}  // namespace

int runHeadless(const config::CommandLine& commandLine) {
    const std::string home = commandLine.home ? *commandLine.home : defaultHome();
    if (!ensureDirectory(home))
        return 1;

    platform::EventLoop loop;
    loop.watchSignals({SIGINT, SIGTERM}, [&loop](int) { loop.quit(); });

    engine::TFtpServer server(loop);
    server.Port = std::to_string(commandLine.port.value_or(21));
    // No account store is consulted yet: every login is refused.
    server.OnAuthenticate = [](engine::TFtpServer&, engine::TFtpCtrlSocket&,
                               const engine::TFtpString&, const engine::TFtpString&,
                               bool& authenticated) { authenticated = false; };
    server.OnLog = [](engine::TFtpServer&, const std::string& message) {
        std::fprintf(stderr, "tarnby-ftp: %s\n", message.c_str());
    };
    try {
        server.StartListening();
    } catch (const platform::ESocketException& e) {
        std::fprintf(stderr, "tarnby-ftp: cannot listen on port %s: %s\n", server.Port.c_str(),
                     e.what());
        return 1;
    }
    std::printf("Tarnby FTP Server listening on port %d, data in %s\n", server.ListenPort(),
                home.c_str());
    std::fflush(stdout);
    loop.run();
    std::printf("Tarnby FTP Server stopped\n");
    return 0;
}

}  // namespace app
