/*
 * Turns one user event into up to three notifications. At each call it reads the event's choices
 * from NotifySettings, and for login and disconnect it ORs in the account's own flags. It then
 * shows the pop-up through the owner's sink, plays the sound through a SoundPlayer made on first
 * use, and starts the program through ProgramLauncher. Each channel runs inside guarded, so a
 * std::exception thrown by one does not skip the channels after it. The test actions use the same
 * private helpers but ignore the flags.
 */
#include "notify/Notifier.h"

#include <exception>

#include "notify/NotifyText.h"

namespace notify {

namespace {

// One channel's failure (an exception from the owner's sink, say) must not stop the others.
template <typename Fn>
void guarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception&) {
    }
}

}  // namespace

Notifier::Notifier(platform::EventLoop& loop, NotifierSetup setup)
    : settings_(std::move(setup.settingsPath)),
      users_(std::move(setup.users)),
      popup_(std::move(setup.popup)),
      sound_(std::move(setup.sound)),
      launcher_(loop, std::move(setup.rawLog), setup.reaping) {}

void Notifier::notifyEvent(const std::string& event, const std::string& user,
                           const std::string& address, const std::string& path) {
    EventSettings s = settings_.read(event);
    // The account's flags can only switch a channel on; a channel enabled in settings.ini stays on
    // whatever users.dat says.
    if (isSessionEvent(event)) {
        AccountFlags own = accountFlags(event, user);
        s.popup = s.popup || own.popup;
        s.sound = s.sound || own.sound;
        s.execute = s.execute || own.execute;
    }
    if (s.popup)
        guarded([&] {
            // popupText gives nothing for an event without texts, so no pop-up appears even when
            // the flag is on.
            if (auto text = popupText(event, user, address, path))
                showPopup(text->title, text->text);
        });
    if (s.sound)
        guarded([&] { playSound(s.soundFile); });
    if (s.execute)
        guarded([&] { run(s.program, eventArguments(event, s.params, user, address, path)); });
}

void Notifier::testPopup() {
    PopupText text = testPopupText();
    showPopup(text.title, text.text);
}

void Notifier::testSound(const std::string& event) {
    playSound(settings_.read(event).soundFile);
}

void Notifier::testRun(const std::string& event) {
    EventSettings s = settings_.read(event);
    // Only split, not expanded, so the program receives "%user%" and the other placeholders
    // literally.
    run(s.program, splitArguments(s.params));
}

Notifier::AccountFlags Notifier::accountFlags(const std::string& event, const std::string& user) {
    // Without a user name or a users.dat accessor, every account flag is off.
    if (user.empty() || !users_)
        return {};
    const platform::IniFile& users = users_();
    return {users.readBool(user, event + "-popup", false),
            users.readBool(user, event + "-sound", false),
            users.readBool(user, event + "-execute", false)};
}

void Notifier::showPopup(const std::string& title, const std::string& text) {
    if (popup_)
        popup_(title, text);
}

void Notifier::playSound(const std::string& storedFile) {
    // The player is made lazily, so a notifier that never plays a sound never opens the sound
    // system; once made, it is kept.
    if (!sound_)
        sound_ = makeSystemSoundPlayer();
    sound_->play(localPath(storedFile));
}

void Notifier::run(const std::string& storedProgram, const std::vector<std::string>& args) {
    std::string program = localPath(storedProgram);
    // localPath gives "" for a drive that does not exist here, and an empty program is never
    // started.
    if (!program.empty())
        launcher_.start(program, args);
}

}  // namespace notify
