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

namespace {

// The news item a failed start left, for standard error.
std::string startFailure(Owner& owner) {
    for (const char* title : {kPortInUseTitle, kNotStartedTitle})
        if (const config::NewsItem* item = owner.news().find(title))
            return item->description;
    return "the server could not start";
}

}  // namespace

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
    loop.watchSignals({SIGINT, SIGTERM}, [&loop](int) { loop.quit(); });
    HeadlessDesktop desktop(stdout, stderr,
                            "No account exists yet. Add one with: tarnby-ftp --home " + home +
                                " user add NAME --password P --dir PATH --perm RWDAMLSK");
    Owner owner(loop, desktop,
                OwnerOptions{home, config::storePath(commandLine.home), commandLine, nullptr,
                             config::autostartPath(commandLine.home)});
    if (owner.start() != config::StartupResult::Outcome::Started)
        return 1;

    // Nobody is there to press the start button.
    ServerLifecycle& server = owner.lifecycle();
    server.toggle();
    if (!owner.server().IsListening()) {
        std::fprintf(stderr, "tarnby-ftp: cannot listen: %s\n", startFailure(owner).c_str());
        return 1;
    }
    std::printf("Tarnby FTP Server listening on port %d (address %s), data in %s\n",
                owner.server().ListenPort(), owner.server().Addr.c_str(), home.c_str());
    std::fflush(stdout);
    loop.run();
    server.stop();
    std::printf("Tarnby FTP Server stopped\n");
    return 0;
}

}  // namespace app
