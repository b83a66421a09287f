// Entry point: parses the arguments, then runs headless mode.
#include <cstdio>
#include <string>

#include "app/Headless.h"
#include "config/CommandLine.h"

int main(int argc, char** argv) {
    const std::string program = "tarnby-ftp";
    config::CommandLineResult parsed = config::parseCommandLine(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error.c_str(),
                     config::usageText(program).c_str());
        return 2;
    }
    if (parsed.commandLine.help) {
        std::fputs(config::usageText(program).c_str(), stdout);
        return 0;
    }
    // No window exists yet: every run is headless.
    return app::runHeadless(parsed.commandLine);
}
