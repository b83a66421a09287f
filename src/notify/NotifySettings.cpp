/*
 * Maps each event's notification choices to keys of the "notify" section of settings.ini; each key
 * is the event name plus a suffix such as "-sound" or "-run_param". Reads go through the cached
 * DataFile. Each write opens its own IniFile on the same path, sets its keys and saves at once, so
 * the next read sees the change. Also holds the settings page's fixed event rows and its small
 * path and parameter helpers.
 */
#include "notify/NotifySettings.h"

#include <sys/stat.h>

#include "notify/NotifyText.h"
#include "platform/DrivePath.h"
#include "platform/IniFile.h"

namespace notify {

namespace {

const char* flagSuffix(Channel channel) {
    switch (channel) {
        case Channel::Popup:
            return "-pop";
        case Channel::Sound:
            return "-sound";
        case Channel::Execute:
            return "-execute";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

bool hasExtension(const std::string& name) {
    size_t base = name.find_last_of("/\\");
    size_t dot = name.rfind('.');
    // A dot counts only after the last slash or backslash: "dir.v2/sound" has no extension and is
    // stored as "dir.v2/sound.wav", while "bell.ogg" stays as it is.
    return dot != std::string::npos && (base == std::string::npos || dot > base);
}

bool isFile(const std::string& path) {
    struct stat st;
    // A directory is refused as a program; an empty path or a failing stat counts as missing.
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

const std::vector<EventRow>& settingsPageEvents() {
    static const std::vector<EventRow> rows{
        {event::kLogin, "When a user logs in"},
        {event::kDisconnect, "When a user disconnects "},
        {event::kDownload, "When a user downloads a file"},
        {event::kUpload, "When a user uploads a file "},
        {event::kDelete, "When a user deletes a file"},
        {event::kChangeDir, "When a user navigates into another directory"},
    };
    return rows;
}

std::string appendParameter(const std::string& params, const std::string& entry) {
    return params + " " + entry;
}

std::string localPath(const std::string& stored) {
    // Only a ':' in second place marks drive form, so "C:\tools\x" is translated while
    // "/usr/bin/x" and "x" pass through unchanged.
    if (stored.size() >= 2 && stored[1] == ':')
        return platform::posixFromDrive(stored).value_or("");
    return stored;
}

EventSettings NotifySettings::read(const std::string& event) const {
    const platform::IniFile& ini = file_.get();
    EventSettings s;
    s.popup = ini.readBool(kSection, event + "-pop", false);
    s.sound = ini.readBool(kSection, event + "-sound", false);
    s.execute = ini.readBool(kSection, event + "-execute", false);
    s.soundFile = ini.readString(kSection, event + "-file", "");
    s.program = ini.readString(kSection, event + "-run", "");
    s.params = ini.readString(kSection, event + "-run_param", "");
    return s;
}

std::string NotifySettings::setFlag(const std::string& event, Channel channel, bool on) {
    return save(event, {{flagSuffix(channel), on ? "1" : "0"}});
}

std::string NotifySettings::setSoundFile(const std::string& event, const std::string& chosen) {
    return save(event, {{"-file", hasExtension(chosen) ? chosen : chosen + ".wav"}});
}

std::string NotifySettings::configureExecute(const std::string& event, const std::string& program,
                                             const std::string& params) {
    // The existence check runs on the translated path, but the program is stored as typed, drive
    // form included.
    if (!isFile(localPath(program)))
        return "File " + program + " doesn't exist.";
    return save(event, {{"-run", program}, {"-run_param", params}});
}

std::string NotifySettings::save(const std::string& event, const std::vector<Write>& writes) {
    platform::IniFile ini(path_);
    // Stops at the first refused key before save runs, so a refused change leaves the file on disk
    // untouched.
    for (const Write& w : writes)
        if (!ini.writeString(kSection, event + w.key, w.value))
            return "Cannot store \"" + w.value + "\" in " + path_ + ".";
    std::string error;
    if (!ini.save(&error))
        return "Cannot write " + path_ + ": " + error;
    // The empty string is the success value the settings page expects.
    return {};
}

}  // namespace notify
