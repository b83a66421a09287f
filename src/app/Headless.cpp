/*
 * Runs the server without a window. It creates the data directory, makes SIGINT and SIGTERM quit
 * the loop, builds an Owner on a HeadlessDesktop, runs start-up, switches the server on and then
 * serves until the loop quits. Each failure before the loop runs ends with status 1.
 */
#include "app/Headless.h"

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/HeadlessDesktop.h"
#include "app/Owner.h"
#include "config/Paths.h"
#include "platform/EventLoop.h"

namespace app {

int runHeadless(const config::CommandLine& commandLine) {
    const std::string home = config::dataDirectory(commandLine.home);
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    if (ec) {
        std::fprintf(stderr, "tarnby-ftp: cannot create data directory %s: %s\n", home.c_str(),
                     ec.message().c_str());
        return 1;
    }

    platform::EventLoop loop;
    // The handler only makes loop.run() return; the server is stopped below on this same thread
    // once the loop has ended.
    loop.watchSignals({SIGINT, SIGTERM}, [&loop](int) { loop.quit(); });
    HeadlessDesktop desktop(stdout, stderr,
                            "No account exists yet. Add one with: tarnby-ftp --home " + home +
                                " user add NAME --password P --dir PATH --perm RWDAMLSK",
                            commandLine.verbose);
    Owner owner(loop, desktop,
                OwnerOptions{home, config::storePath(commandLine.home), commandLine, nullptr,
                             config::autostartPath(commandLine.home)});
    // Any start-up outcome other than Started ends the process with status 1.
    if (owner.start() != config::StartupResult::Outcome::Started)
        return 1;

    // Nobody is there to press the start button.
    ServerLifecycle& server = owner.lifecycle();
    // toggle() is the same switch the start button uses; its StartResult converts to false on
    // failure and carries the reason.
    if (const StartResult started = server.toggle(); !started) {
        std::fprintf(stderr, "tarnby-ftp: cannot listen: %s\n", started.reason.c_str());
        return 1;
    }
    std::printf("Tarnby FTP Server listening on port %d (address %s), data in %s\n",
                owner.server().ListenPort(), owner.server().Addr.c_str(), home.c_str());
    // Flushed so that a pipe or service journal sees the listening line before the loop blocks.
    std::fflush(stdout);
    loop.run();
    server.stop();
    std::printf("Tarnby FTP Server stopped\n");
    return 0;
}

}  // namespace app
