#include "notify/NotifySettings.h"

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace {

using notify::Channel;

class NotifySettingsTest : public ::testing::Test {
protected:
    std::string stored(const std::string& key) {
        return platform::IniFile(dir.file("settings.ini")).readString("notify", key, "<none>");
    }

    testsupport::TempDir dir;
    notify::NotifySettings settings{dir.file("settings.ini")};
};

TEST_F(NotifySettingsTest, FlagsAreWrittenAtOnceAndReadWithoutCase) {
    EXPECT_EQ(settings.setFlag("On delete", Channel::Popup, true), "");
    EXPECT_EQ(settings.setFlag("On delete", Channel::Sound, true), "");
    EXPECT_EQ(settings.setFlag("On delete", Channel::Execute, true), "");
    // A lower-case event name still updates the key written as "On delete", so sound ends at 0;
    // the popup channel is stored under the suffix -pop.
    EXPECT_EQ(settings.setFlag("on delete", Channel::Sound, false), "");
    EXPECT_EQ(stored("On delete-pop"), "1");
    EXPECT_EQ(stored("On delete-sound"), "0");
    EXPECT_EQ(stored("On delete-execute"), "1");
    auto s = settings.read("ON DELETE");
    EXPECT_TRUE(s.popup);
    EXPECT_FALSE(s.sound);
    EXPECT_TRUE(s.execute);
    // An event with no keys reads as all channels off.
    EXPECT_FALSE(settings.read("On upload").popup);
}

TEST_F(NotifySettingsTest, SoundFileGetsWavOnlyWithoutAnExtension) {
    struct Case {
        std::string chosen, expected;
    } cases[] = {
        {"/snd/ding", "/snd/ding.wav"},
        {"/snd/ding.ogg", "/snd/ding.ogg"},
        {"/snd.d/ding", "/snd.d/ding.wav"},
        {"C:\\snd.d\\ding", "C:\\snd.d\\ding.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings.setSoundFile("On login", c.chosen), "");
        EXPECT_EQ(settings.read("On login").soundFile, c.expected) << c.chosen;
    }
}

TEST_F(NotifySettingsTest, ConfigureExecuteRefusesWhatDoesNotExistAndStoresProgramAsChosen) {
    const std::string missing = dir.file("hook");
    // A missing file and a directory both get the same refusal, and neither the -run nor the
    // -run_param key is written.
    EXPECT_EQ(settings.configureExecute("On upload", missing, "%user%"),
              "File " + missing + " doesn't exist.");
    EXPECT_EQ(settings.configureExecute("On upload", dir.path(), "%user%"),
              "File " + dir.path() + " doesn't exist.");
    EXPECT_EQ(stored("On upload-run"), "<none>");
    EXPECT_EQ(stored("On upload-run_param"), "<none>");

    dir.write("hook", "#!/bin/sh\n");
    EXPECT_EQ(settings.configureExecute("On upload", missing, "%USER% %file% %ip%"), "");
    EXPECT_EQ(stored("On upload-run"), missing);  // no extension added
    EXPECT_EQ(stored("On upload-run_param"), "%USER% %file% %ip%");

    // A drive-prefixed path is accepted and stored exactly as given, and an empty parameter
    // template is allowed.
    EXPECT_EQ(settings.configureExecute("On login", "C:" + dir.file("hook"), ""), "");
    EXPECT_EQ(stored("On login-run"), "C:" + dir.file("hook"));
}

TEST_F(NotifySettingsTest, WriteFailureIsReportedAndParameterEntriesAppend) {
    notify::NotifySettings nowhere(dir.file("missing-dir/settings.ini"));
    // A parent directory that does not exist makes the write fail, which is reported as a
    // non-empty message.
    EXPECT_NE(nowhere.setFlag("On login", Channel::Popup, true), "");
    EXPECT_EQ(notify::appendParameter("%user%", "%ip%"), "%user% %ip%");
    // appendParameter joins with a single space even when the first part is empty, giving a
    // leading blank.
    EXPECT_EQ(notify::appendParameter("", "%file%"), " %file%");
}

}  // namespace
