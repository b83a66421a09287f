/*
 * Builds the text that the notification channels show or pass on. This covers pop-up titles and
 * bodies chosen by case-insensitive event name, the shortened directory used in those bodies, and
 * the argument vector of an event's program. eventArguments splits the stored template first and
 * expands placeholders in each piece afterwards, so a user name or path containing blanks stays
 * one argument. No state is kept between calls.
 */
#include "notify/NotifyText.h"

#include <algorithm>

#include "platform/AsciiText.h"

namespace notify {

namespace {

// "C:" for a drive path, "\\server\share" for a UNC path, "" otherwise.
std::string drivePart(const std::string& dir) {
    if (dir.size() >= 2 && dir[1] == ':')
        return dir.substr(0, 2);
    if (dir.size() >= 2 && dir[0] == '\\' && dir[1] == '\\') {
        size_t share = dir.find('\\', 2);
        if (share == std::string::npos)
            return dir;
        size_t end = dir.find('\\', share + 1);
        // For "\\srv\share\dir" the share separator is found at index 5 and the next backslash
        // ends the drive part, giving "\\srv\share"; a UNC name with no further backslash is
        // returned whole.
        return end == std::string::npos ? dir : dir.substr(0, end);
    }
    return {};
}

std::string who(const std::string& user, const std::string& address) {
    return "User " + user + " (" + address + ")";
}

}  // namespace

bool isSessionEvent(std::string_view eventName) {
    return platform::equalsNoCase(eventName, event::kLogin) ||
           platform::equalsNoCase(eventName, event::kDisconnect);
}

std::string shrinkdir(const std::string& dir) {
    if (dir.size() < 18)
        return dir;
    // Example: "C:\data\projects\music\albums" has 29 characters and becomes
    // "C:\...ojects\music\albums"; the cut can fall inside a name.
    return drivePart(dir) + "\\..." + dir.substr(dir.size() - std::min<size_t>(19, dir.size()));
}

std::optional<PopupText> popupText(std::string_view eventName, const std::string& user,
                                   const std::string& address, const std::string& path) {
    const std::string u = who(user, address);
    // The second line of a file event is the shortened path.
    auto fileEvent = [&](const char* title, const char* verb) {
        // The carriage return starts the pop-up's second line.
        return PopupText{title, u + " " + verb + " \r" + shrinkdir(path)};
    };
    if (platform::equalsNoCase(eventName, event::kLogin))
        return PopupText{"User connected", u + " has connected."};
    if (platform::equalsNoCase(eventName, event::kDisconnect))
        return PopupText{"User disconnected", u + " has disconnected."};
    if (platform::equalsNoCase(eventName, event::kChangeDir))
        return fileEvent("User changed directory", "has changed to");
    if (platform::equalsNoCase(eventName, event::kDownload))
        return fileEvent("File downloaded ", "has downloaded");
    if (platform::equalsNoCase(eventName, event::kUpload))
        return fileEvent("File uploaded", "has uploaded");
    if (platform::equalsNoCase(eventName, event::kDelete))
        return fileEvent("File deleted", "has deleted");
    if (platform::equalsNoCase(eventName, event::kDownloadFail))
        return fileEvent("Download refused", "was refused");
    return std::nullopt;
}

PopupText testPopupText() {
    return {"This is a test", "According to this test you should eat more goat"};
}

std::vector<std::string> splitArguments(std::string_view paramTemplate) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : paramTemplate) {
        if (c == '"') {
            quoted = !quoted;
            // A quote also marks an argument as begun, so "" alone gives an empty argument, and
            // a"b c" gives the single argument "ab c".
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            // Runs of blanks give no empty arguments, because inArgument is already false after
            // the first blank.
            if (inArgument)
                args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote still yields its last argument, blanks included.
    if (inArgument)
        args.push_back(std::move(current));
    return args;
}

std::string expandPlaceholders(std::string_view argument, const Placeholders& values) {
    std::string out;
    size_t i = 0;
    while (i < argument.size()) {
        bool replaced = false;
        if (argument[i] == '%') {
            for (const auto& [name, value] : values) {
                // Names are tried in list order and the first match wins; an empty name would
                // match at every '%' and is skipped.
                if (!name.empty() && platform::startsWithNoCase(argument.substr(i), name)) {
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        // A '%' that starts no known name is copied as is, so "100%" passes through unchanged.
        if (!replaced)
            out += argument[i++];
    }
    return out;
}

std::vector<std::string> eventArguments(std::string_view eventName, std::string_view paramTemplate,
                                        const std::string& user, const std::string& address,
                                        const std::string& path) {
    Placeholders values{{"%user%", user}, {"%ip%", address}};
    // Session events carry no path, so "%file%" stays literal in their arguments.
    if (!isSessionEvent(eventName))
        values.emplace_back("%file%", path);
    std::vector<std::string> args = splitArguments(paramTemplate);
    for (std::string& arg : args)
        arg = expandPlaceholders(arg, values);
    return args;
}

}  // namespace notify
