// Headless mode: the owner without a window on the calling thread. Runs the start-up sequence,
// starts the server at once, writes the logs to their files and to standard output, and ends
// cleanly on SIGINT or SIGTERM. Called by main with the parsed command line.
#pragma once

#include "config/CommandLine.h"

namespace app {

// Returns the process exit status: 0 after a clean end, 1 when the server could not start.
int runHeadless(const config::CommandLine& commandLine);

}  // namespace app
