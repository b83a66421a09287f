// The program's command-line arguments: our options (--headless, --home DIR, --port N,
// --bind ADDR, --help)
// and the plain words the start-up sequence looks at ("multi", "windows", "minimize",
// "version"). Parsed once by main; pure, no side effects.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace config {

struct CommandLine {
    bool headless = false;
    bool help = false;
    std::optional<std::string> home;
    std::optional<int> port;  // 1..65535
    // Local IPv4 address to listen on for this run, in place of the stored one.
    std::optional<std::string> bind;
    // Every word that is not an option, in order. Start-up compares "windows", "minimize" and
    // "version" exactly; "multi" matches in any letter case. Others are left to the caller.
    std::vector<std::string> words;

    bool multi() const;                           // some word, lower-cased, is "multi"
    bool hasWord(const std::string& word) const;  // exact comparison
};

struct CommandLineResult {
    CommandLine commandLine;
    std::string error;  // empty when parsing succeeded
    bool ok() const { return error.empty(); }
};

// argv[0] is skipped. Options take "--opt VALUE" or "--opt=VALUE"; "--" ends the options.
CommandLineResult parseCommandLine(int argc, const char* const* argv);
CommandLineResult parseCommandLine(const std::vector<std::string>& args);  // without argv[0]

// The --help text.
std::string usageText(const std::string& programName);

}  // namespace config
