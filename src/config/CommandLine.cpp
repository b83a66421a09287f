#include "config/CommandLine.h"

#include <algorithm>

#include "platform/AsciiText.h"
#include "platform/IpAddress.h"

namespace config {

namespace {

std::optional<int> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

}  // namespace

bool CommandLine::multi() const {
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& w) { return platform::equalsNoCase(w, "multi"); });
}

bool CommandLine::hasWord(const std::string& word) const {
    return std::find(words.begin(), words.end(), word) != words.end();
}

CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
    CommandLineResult result;
    CommandLine& cl = result.commandLine;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !arg.starts_with("--")) {
            cl.words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool takesValue = name == "--home" || name == "--port" || name == "--bind";
        if (!takesValue && value) {
            result.error = "option " + name + " takes no value";
            return result;
        }
        if (takesValue && !value) {
            if (i + 1 >= args.size()) {
                result.error = "option " + name + " needs a value";
                return result;
            }
            value = args[++i];
        }
        if (name == "--headless") {
            cl.headless = true;
        } else if (name == "--help") {
            cl.help = true;
        } else if (name == "--home") {
            if (value->empty()) {
                result.error = "option --home needs a directory";
                return result;
            }
            cl.home = *value;
        } else if (name == "--port") {
            cl.port = parsePort(*value);
            if (!cl.port) {
                result.error = "invalid port for --port: " + *value + " (1-65535)";
                return result;
            }
        } else if (name == "--bind") {
            if (!platform::isValidIpAddress(*value)) {
                result.error = "invalid address for --bind: " + *value;
                return result;
            }
            cl.bind = *value;
        } else {
            result.error = "unknown option " + name;
            return result;
        }
    }
    return result;
}

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return parseCommandLine(args);
}

std::string usageText(const std::string& programName) {
    return "Usage: " + programName +
           " [options] [multi] [windows] [minimize] [version]\n"
           "\n"
           "Options:\n"
           "  --headless      run without a window\n"
           "  --home DIR      keep data files, settings and logs in DIR\n"
           "  --port N        listen on port N (1-65535) instead of the stored port\n"
           "  --bind ADDR     listen on the local IPv4 address ADDR instead of the stored one\n"
           "  --help          show this text\n"
           "\n"
           "Words:\n"
           "  multi           allow more than one instance on the same data directory\n"
           "  windows         start minimised when \"Minimize on load with windows\" is set\n"
           "  minimize        start minimised\n"
           "  version         show the full version in the window caption\n";
}

}  // namespace config
