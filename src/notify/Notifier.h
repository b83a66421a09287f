// notifyEvent: the owner's one call for a user event (login, disconnect, download, upload,
// delete, directory change, refused download). Reads the event's choices from settings.ini at
// every call and raises its three channels, each independently of the others: the pop-up
// through the owner's sink, the sound through a SoundPlayer, the program through a
// ProgramLauncher. Also the settings page's "Test" actions. Owned by the application owner;
// loop thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "notify/NotifySettings.h"
#include "notify/ProgramLauncher.h"
#include "notify/SoundPlayer.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"

namespace notify {

// Shows one pop-up (the owner forwards it to whatever displays pop-ups).
using PopupSink = std::function<void(const std::string& title, const std::string& text)>;

struct NotifierSetup {
    std::string settingsPath;  // settings.ini
    // users.dat as the owner holds it: the account's own "On login"/"On disconnect" flags.
    // Unset: no account has flags of its own.
    std::function<const platform::IniFile&()> users;
    PopupSink popup;
    ProgramLauncher::RawLog rawLog;      // the raw-log line of a program start skipped
    std::unique_ptr<SoundPlayer> sound;  // null: the system's player, made at the first sound
    ProgramLauncher::Reaping reaping = ProgramLauncher::Reaping::Pidfd;
};

class Notifier {
public:
    Notifier(platform::EventLoop& loop, NotifierSetup setup);

    // path is empty for "On login" and "On disconnect". For those two a channel also fires
    // when the account's own flag in users.dat is on. Never waits for the sound or the program.
    void notifyEvent(const std::string& event, const std::string& user, const std::string& address,
                     const std::string& path);

    // The settings page's "Test" buttons: the test pop-up; the event's sound file; the event's
    // program with its parameter template as stored (placeholders left as they are).
    void testPopup();
    void testSound(const std::string& event);
    void testRun(const std::string& event);

    NotifySettings& settings() { return settings_; }
    ProgramLauncher& launcher() { return launcher_; }

private:
    struct AccountFlags {
        bool popup = false, sound = false, execute = false;
    };
    AccountFlags accountFlags(const std::string& event, const std::string& user);
    void showPopup(const std::string& title, const std::string& text);
    void playSound(const std::string& storedFile);
    void run(const std::string& storedProgram, const std::vector<std::string>& args);

    NotifySettings settings_;
    std::function<const platform::IniFile&()> users_;
    PopupSink popup_;
    std::unique_ptr<SoundPlayer> sound_;
    ProgramLauncher launcher_;
};

}  // namespace notify
