// Headless mode: runs the server on the calling thread without a window until SIGINT or
// SIGTERM. Called by main with the parsed command line.
#pragma once

#include "config/CommandLine.h"

namespace app {

// Returns the process exit status.
int runHeadless(const config::CommandLine& commandLine);

}  // namespace app
