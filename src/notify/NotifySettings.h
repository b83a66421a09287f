// The notification choices in settings.ini (section "notify"): per event three channel flags,
// the sound file, the program and its parameter template, plus the settings page's operations
// on them. Reads go through a copy re-read whenever the file's stamp changes, so an edit (here
// or by another program) applies at the next event without a parse per event. Loop thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/DataFile.h"

namespace notify {

inline constexpr const char* kSection = "notify";

struct EventSettings {
    bool popup = false;
    bool sound = false;
    bool execute = false;
    std::string soundFile;
    std::string program;
    std::string params;
};

enum class Channel { Popup, Sound, Execute };

// The rows of the settings page: event name (as stored) and the description shown.
struct EventRow {
    const char* name;
    const char* description;
};
const std::vector<EventRow>& settingsPageEvents();

// The "Parameters" list of "Configure what to execute"; picking one appends a space and it.
inline constexpr const char* kParameterEntries[] = {"%user%", "%ip%", "%file%"};
std::string appendParameter(const std::string& params, const std::string& entry);

// A stored file name as a local path: drive form ("C:\tools\x") is translated, anything else
// is a POSIX path or a bare name. "" when the drive does not exist here.
std::string localPath(const std::string& stored);

class NotifySettings {
public:
    explicit NotifySettings(std::string path) : path_(path), file_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Missing file or keys: every channel off, texts empty.
    EventSettings read(const std::string& event) const;

    // The write operations save at once and return "" on success, else the message to show;
    // a refused change writes nothing.
    std::string setFlag(const std::string& event, Channel channel, bool on);
    // The sound file chosen for the event, ".wav" appended when the name has no extension.
    std::string setSoundFile(const std::string& event, const std::string& chosen);
    // "Ok" of "Configure what to execute": refuses a program that does not exist with
    // "File " + name + " doesn't exist."; otherwise stores the program as chosen and the
    // parameter template.
    std::string configureExecute(const std::string& event, const std::string& program,
                                 const std::string& params);

private:
    struct Write {
        std::string key;
        std::string value;
    };
    std::string save(const std::string& event, const std::vector<Write>& writes);

    std::string path_;
    mutable platform::DataFile file_;
};

}  // namespace notify
