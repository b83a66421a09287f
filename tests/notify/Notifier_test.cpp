/*
 * Drives notify::Notifier end to end against a temporary settings.ini and users.dat. Popups,
 * sounds and raw log lines are captured into vectors, and the program to run is the argv recorder
 * script. Each test writes the [notify] keys it needs, then calls notifyEvent or a test action.
 * For program runs, the test pumps the event loop until the launcher has reaped the child, and
 * only then reads the recorded arguments. Members are declared so that the directory, the data
 * file and the loop are built before the notifier and outlive it.
 */
#include "notify/Notifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "NotifyTestSupport.h"
#include "platform/DataFile.h"

namespace {

using notifytest::pumpUntilReaped;
using notifytest::recordedArgs;
using Args = std::vector<std::string>;

// Stands in for the sound output: each play call appends the requested file to a vector the
// fixture owns, so an empty string shows a sound with no file chosen.
struct SoundLog : notify::SoundPlayer {
    explicit SoundLog(std::vector<std::string>& played) : played(played) {}
    void play(const std::string& file) override { played.push_back(file); }
    std::vector<std::string>& played;
};

class NotifierTest : public ::testing::Test {
protected:
    NotifierTest() {
        notify::NotifierSetup setup;
        setup.settingsPath = dir.file("settings.ini");
        // The account file is passed as a callback rather than a snapshot, so users.dat written
        // later in a test is seen by the next event.
        setup.users = [this]() -> const platform::IniFile& { return users.get(); };
        setup.popup = [this](const std::string& title, const std::string& text) {
            // Lets a test make the popup channel throw; the throw comes before anything is
            // recorded, so popups stays empty.
            if (popupThrows)
                throw std::runtime_error("display gone");
            popups.push_back(title + "|" + text);
        };
        setup.rawLog = [this](const std::string& line) { rawLines.push_back(line); };
        setup.sound = std::make_unique<SoundLog>(sounds);
        notifier = std::make_unique<notify::Notifier>(loop, std::move(setup));
        recorder = notifytest::writeArgvRecorder(dir);
    }

    void settings(const std::string& notifyKeys) {
        dir.write("settings.ini", "[notify]\r\n" + notifyKeys);
    }
    Args runAndCollect(const std::string& event, const std::string& user, const std::string& path,
                       const std::string& address = "10.0.0.5") {
        // Removing the previous record first stops a run that starts nothing from returning the
        // last run's arguments; recordedArgs then gives an empty list.
        std::filesystem::remove(dir.file("argv.out"));
        notifier->notifyEvent(event, user, address, path);
        // The wait is bounded at 300 loop turns of 100 ms, so a child that never ends fails the
        // test instead of hanging it.
        EXPECT_TRUE(pumpUntilReaped(loop, notifier->launcher()));
        return recordedArgs(dir);
    }

    testsupport::TempDir dir;
    platform::DataFile users{dir.file("users.dat")};
    platform::EventLoop loop;
    std::vector<std::string> popups, sounds, rawLines;
    bool popupThrows = false;
    std::unique_ptr<notify::Notifier> notifier;
    std::string recorder;
};

TEST_F(NotifierTest, HostileNamesReachTheProgramAsOneArgumentEachWithoutAShell) {
    // Placeholder names match without case, so %USER%, %File% and %iP% are all filled.
    settings("On upload-execute=1\r\nOn upload-run=" + recorder +
             "\r\nOn upload-run_param=%USER% %File% %iP%\r\n");
    const std::string touch = "$(touch " + dir.file("x") + ")";
    for (std::string name : {std::string("a b"), touch, std::string(";x"),
                             std::string("`touch x` | x & x > x"), std::string("/in/%ip%.txt")})
        EXPECT_EQ(runAndCollect("On upload", "bob", name), (Args{"bob", name, "10.0.0.5"}));
    // Blanks and a semicolon in the user name also stay inside one argument.
    EXPECT_EQ(runAndCollect("On upload", "a b;x", "/in/f"), (Args{"a b;x", "/in/f", "10.0.0.5"}));
    // Had any name gone through a shell, the command substitution in touch would have created x.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
    EXPECT_TRUE(rawLines.empty());
}

TEST_F(NotifierTest, SessionEventsPassUserAndAddress) {
    for (std::string event : {"On login", "On disconnect"}) {
        // The quotes around %user% are dropped, and %file% stays as written because session events
        // carry no path.
        settings(event + "-execute=1\r\n" + event + "-run=" + recorder + "\r\n" + event +
                 "-run_param=\"%user%\" %IP% %file%\r\n");
        EXPECT_EQ(runAndCollect(event, "bob", ""), (Args{"bob", "10.0.0.5", "%file%"})) << event;
    }
}

TEST_F(NotifierTest, TestRunPassesTheTemplateAsStored) {
    // No -execute key is set, yet testRun still runs the stored program; the template is split, so
    // quotes still group "%file% x", but no placeholder is filled.
    settings("On delete-run=" + recorder + "\r\nOn delete-run_param=%user% \"%file% x\"\r\n");
    notifier->testRun("On delete");
    ASSERT_TRUE(pumpUntilReaped(loop, notifier->launcher()));
    EXPECT_EQ(recordedArgs(dir), (Args{"%user%", "%file% x"}));
}

TEST_F(NotifierTest, MissingProgramIsNotReportedAndStartsNothing) {
    // A path that does not exist, a drive-letter path and an empty name: none can be started here.
    for (std::string program :
         {dir.file("nothing-here"), std::string("D:\\tools\\hook.exe"), std::string("")}) {
        settings("On login-execute=1\r\nOn login-run=" + program + "\r\n");
        notifier->notifyEvent("On login", "bob", "10.0.0.5", "");
    }
    EXPECT_EQ(notifier->launcher().runningCount(), 0u);
    EXPECT_TRUE(rawLines.empty());
    EXPECT_TRUE(popups.empty());
}

TEST_F(NotifierTest, KeysAreReadAfreshAtEachCall) {
    notifier->notifyEvent("On download", "bob", "10.0.0.5", "C:\\a.txt");  // no settings.ini
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(sounds.empty());

    // Key names match without case ("on DOWNLOAD-POP"); the expected title keeps its trailing
    // space, and a carriage return comes before the path.
    settings("on DOWNLOAD-POP=1\r\nOn download-sound=1\r\nOn download-file=C:\\snd\\a.wav\r\n");
    notifier->notifyEvent("On download", "bob", "10.0.0.5", "C:\\a.txt");
    EXPECT_EQ(popups, (Args{"File downloaded |User bob (10.0.0.5) has downloaded \rC:\\a.txt"}));
    EXPECT_EQ(sounds, (Args{"/snd/a.wav"}));  // a drive path plays its local file

    // pop=0 turns the popup off again, so only the sound is added.
    settings("On download-pop=0\r\nOn download-sound=1\r\nOn download-file=/snd/b.wav\r\n");
    notifier->notifyEvent("On download", "bob", "10.0.0.5", "C:\\a.txt");
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(sounds, (Args{"/snd/a.wav", "/snd/b.wav"}));
}

TEST_F(NotifierTest, AccountFlagsAddToTheSettingsOfLoginAndDisconnect) {
    // Account flags use the key suffix -popup where settings.ini uses -pop.
    dir.write("users.dat",
              "[bob]\r\nOn login-popup=1\r\nOn disconnect-sound=1\r\nOn download-popup=1\r\n"
              "[carol]\r\nOn login-execute=1\r\n");
    settings("On login-sound=1\r\nOn login-file=/snd/login.wav\r\nOn login-run=" + recorder +
             "\r\nOn login-run_param=%user%\r\n");

    // bob's popup comes from his account flag, his sound from settings.ini.
    notifier->notifyEvent("On login", "bob", "10.0.0.5", "");
    EXPECT_EQ(popups, (Args{"User connected|User bob (10.0.0.5) has connected."}));
    EXPECT_EQ(sounds, (Args{"/snd/login.wav"}));  // the settings.ini flag still counts

    notifier->notifyEvent("On disconnect", "bob", "10.0.0.5", "");
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1], "");  // no file chosen: the player falls back to the bell

    // alice has no account flags but still gets the settings.ini login sound, the third sound;
    // bob's download-popup flag has no effect, because only login and disconnect take account
    // flags.
    notifier->notifyEvent("On login", "alice", "10.0.0.6", "");
    notifier->notifyEvent("On download", "bob", "10.0.0.5", "C:\\a");  // no per-account flags
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(sounds.size(), 3u);

    // carol's account turns execute on, while the program and template come from settings.ini.
    EXPECT_EQ(runAndCollect("On login", "carol", ""), (Args{"carol"}));
}

TEST_F(NotifierTest, EachChannelRunsWhateverTheOthersDo) {
    settings(
        "On delete-pop=1\r\nOn delete-sound=1\r\nOn delete-file=/snd/d.wav\r\n"
        "On delete-execute=1\r\nOn delete-run=" +
        recorder + "\r\nOn delete-run_param=%file%\r\n");
    // A popup that throws must not stop the program run or the sound.
    popupThrows = true;
    EXPECT_EQ(runAndCollect("On delete", "bob", "C:\\f"), (Args{"C:\\f"}));
    EXPECT_EQ(sounds, (Args{"/snd/d.wav"}));
}

TEST_F(NotifierTest, TestActionsUseTheStoredChoices) {
    settings("On upload-file=/snd/u.wav\r\n");
    // Test actions need no -pop or -sound flag; testSound still plays the file stored for the
    // event.
    notifier->testPopup();
    notifier->testSound("On upload");
    EXPECT_EQ(popups, (Args{"This is a test|According to this test you should eat more goat"}));
    EXPECT_EQ(sounds, (Args{"/snd/u.wav"}));
}

}  // namespace
