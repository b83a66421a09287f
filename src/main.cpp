// Entry point: the help, the command-line administration, the server with its window, or the
// server without one.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/AdminCli.h"
#include "app/Headless.h"
#include "config/CommandLine.h"
#include "gui/GuiRunner.h"

int main(int argc, char** argv) {
    // A reader that went away (a closed pipe on standard output, a client that hung up) is an
    // error return where we write, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string program = "tarnby-ftp";
    // Nothing is opened or created before the whole command line is known to be right.
    const config::CommandLineResult parsed = config::parseCommandLine(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n\n%s\nMore: %s --help\n", program.c_str(),
                     parsed.error.c_str(), config::usageSynopsis(program).c_str(), program.c_str());
        return config::kExitBadArguments;
    }
    if (parsed.commandLine.help) {
        std::fputs(config::usageText(program).c_str(), stdout);
        return config::kExitDone;
    }
    if (parsed.commandLine.isAdmin())
        return app::runAdminCommand(parsed.commandLine, stdout, stderr);
    if (!parsed.commandLine.headless && gui::displayAvailable())
        return gui::runWindow(parsed.commandLine, argv[0]);
    return app::runHeadless(parsed.commandLine);
}
