// Texts of the notification channels: pop-up titles and texts, the shortened directory shown in
// them, and the program parameter template (split into arguments, then placeholders filled in).
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notify {

// Event names as settings.ini stores them (keys match without regard to case).
namespace event {
inline constexpr const char* kLogin = "On login";
inline constexpr const char* kDisconnect = "On disconnect";
inline constexpr const char* kDownload = "On download";
inline constexpr const char* kUpload = "On upload";
inline constexpr const char* kDelete = "On delete";
inline constexpr const char* kChangeDir = "On changedir";
inline constexpr const char* kDownloadFail = "on download fail";
}  // namespace event

// "On login" and "On disconnect": no path, and the account's own flags count too.
bool isSessionEvent(std::string_view eventName);

// Under 18 characters the directory stays whole; otherwise its drive part ("C:", a UNC
// "\\server\share", or nothing), "\..." and its last 19 characters.
std::string shrinkdir(const std::string& dir);

struct PopupText {
    std::string title;
    std::string text;
    bool operator==(const PopupText&) const = default;
};

// The pop-up of an event (name matched without case); nothing for an event without texts.
std::optional<PopupText> popupText(std::string_view eventName, const std::string& user,
                                   const std::string& address, const std::string& path);

// What the settings page's "Test" next to "Display popup" shows.
PopupText testPopupText();

// Splits a parameter template into arguments: blanks (space, tab) separate, double quotes group
// and are dropped ("" is an empty argument). Backslashes are plain characters, so Windows-style
// paths survive.
std::vector<std::string> splitArguments(std::string_view paramTemplate);

// Replaces each placeholder (e.g. "%user%", matched without case) in one left-to-right pass:
// a replaced value is never searched again, so "%ip%" inside a file name stays as it is.
using Placeholders = std::vector<std::pair<std::string, std::string>>;
std::string expandPlaceholders(std::string_view argument, const Placeholders& values);

// The argument vector an event's program receives. "On login" and "On disconnect" fill only
// "%user%" and "%ip%"; the other events also "%file%".
std::vector<std::string> eventArguments(std::string_view eventName, std::string_view paramTemplate,
                                        const std::string& user, const std::string& address,
                                        const std::string& path);

}  // namespace notify
