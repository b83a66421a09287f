// Entry point: the command-line administration, the server with its window, or the server
// without one.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AdminCli.h"
#include "app/Headless.h"
#include "config/CommandLine.h"
#include "gui/GuiRunner.h"

int main(int argc, char** argv) {
    // A reader that went away (a closed pipe on standard output, a client that hung up) is an
    // error return where we write, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string program = "tarnby-ftp";
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (app::isAdminCommand(args))
        return app::runAdminCommand(args, stdout, stderr);

    config::CommandLineResult parsed = config::parseCommandLine(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error.c_str(),
                     config::usageText(program).c_str());
        return 2;
    }
    if (parsed.commandLine.help) {
        std::fputs((config::usageText(program) + app::adminUsageText(program)).c_str(), stdout);
        return 0;
    }
    if (!parsed.commandLine.headless && gui::displayAvailable())
        return gui::runWindow(parsed.commandLine, argv[0]);
    return app::runHeadless(parsed.commandLine);
}
