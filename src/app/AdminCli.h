// Account and ban administration from the command line, for machines without a display:
//   tarnby-ftp [--home DIR] user add NAME --password P --dir PATH [--perm RWDAMLSK] [--group G]
//   tarnby-ftp [--home DIR] user list | user delete NAME | user passwd NAME P
//   tarnby-ftp [--home DIR] ban add TEXT | ban list | ban remove TEXT
// Works on the data files directly, with the owner's rules and messages, so it may run beside a
// server on the same data directory (the server reads changed files again). Called by main.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace app {

// Exit statuses.
inline constexpr int kAdminDone = 0;
inline constexpr int kAdminRefused = 1;
inline constexpr int kAdminBadArguments = 2;

// True when the first word that is not an option (or an option's value) is "user" or "ban".
bool isAdminCommand(const std::vector<std::string>& args);

// Runs the command (arguments without the program name). Results go to `out`, refusals and
// argument errors to `err`. Returns one of the exit statuses above.
int runAdminCommand(const std::vector<std::string>& args, FILE* out, FILE* err);

// The administration part of --help.
std::string adminUsageText(const std::string& programName);

}  // namespace app
