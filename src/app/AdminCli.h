// Account and ban administration from the command line, for machines without a display: runs
// one command that config::parseCommandLine has already checked ("user add", "ban list", ...)
// on the data directory. Works on the data files through their owners (AccountAdmin,
// AccountStore, BanTable) with their locks, so it may run beside a server on the same data
// directory (the server reads changed files again). A refused command leaves nothing behind:
// directories it made for it are removed again. Called by main.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "config/CommandLine.h"

namespace app {

// Runs commandLine.admin (isAdmin() must be true) on the data directory of commandLine.home.
// Results go to `out`, refusals to `err` with the reason. Returns config::kExitDone or
// config::kExitRefused.
int runAdminCommand(const config::CommandLine& commandLine, FILE* out, FILE* err);

// Parses the arguments (without the program name) as main does and runs the administration
// command they give; an argument error is printed to `err` and gives config::kExitBadArguments.
int runAdminCommand(const std::vector<std::string>& args, FILE* out, FILE* err);

}  // namespace app
