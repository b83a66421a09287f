// The text advertising file as the owner runs it: the check box's checks and messages, the
// services row, the ticks, a folder that goes away, and a start from the stored settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "OwnerFixture.h"
#include "publish/TextAdvert.h"

namespace apptest {
namespace {

using config::setting::TextAdEnable;
using config::setting::TextAdFile;

// rowOn reads the text advertising row of the services list. enabledSetting reads TextAdEnable as
// a bool, and std::get throws if the setting holds another kind.
class TextAdvertisingTest : public OwnerTest {
protected:
    bool rowOn() { return owner->services().isOn(app::Service::TextAdvertise); }
    bool enabledSetting() { return std::get<bool>(owner->setting(TextAdEnable)); }
};

// An empty name gives kTextAdBlank, and a file whose folder does not exist gives kTextAdNoFolder.
// setEnabled returns the message and the desktop shows it once. The setting, the row and the
// running state all stay off. The messages are cleared in each case, so the one-element comparison
// counts only that case.
TEST_F(TextAdvertisingTest, UnusableFileNamesAreRefusedWithTheirMessage) {
    startOwner();
    const std::pair<std::string, const char*> cases[] = {
        {"", publish::kTextAdBlank},
        {dir.file("missing/ad.txt"), publish::kTextAdNoFolder},
    };
    for (const auto& [file, text] : cases) {
        desktop.messages.clear();
        owner->changeSetting(TextAdFile, file);
        EXPECT_EQ(owner->textAdvertising().setEnabled(true), std::string(text));
        EXPECT_EQ(desktop.messages, std::vector<std::string>{text});
        EXPECT_FALSE(enabledSetting());
        EXPECT_FALSE(rowOn());
        EXPECT_FALSE(owner->textAdvertising().running());
    }
}

// Writing "ads/.keep" creates the ads folder. preview returns the text without writing, and only
// tick writes the file. After the folder is removed, the next tick stops the advertising and turns
// the row off. It shows kTextAdNoFolder once and leaves the enable setting on.
TEST_F(TextAdvertisingTest, TicksWriteTheFileUntilTheFolderGoes) {
    startOwner();
    dir.write("ads/.keep", "");
    const std::string file = dir.file("ads/ad.txt");
    owner->changeSetting(TextAdFile, file);
    app::TextAdvertising& ad = owner->textAdvertising();
    EXPECT_EQ(ad.setEnabled(true), std::nullopt);
    EXPECT_TRUE(enabledSetting());
    EXPECT_TRUE(rowOn());
    EXPECT_TRUE(ad.running());

    // This is the expected output for an offline server: five CRLF-ended lines, the last of them
    // empty.
    const std::string offline = "offline\r\n0\r\nunlimited\r\n0D 0H 0M 0S\r\n\r\n";
    EXPECT_EQ(ad.preview(), offline);
    EXPECT_FALSE(std::filesystem::exists(file));  // the preview writes nothing
    ad.tick();
    EXPECT_EQ(dir.read("ads/ad.txt"), offline);

    std::filesystem::remove_all(dir.file("ads"));
    ad.tick();
    EXPECT_FALSE(ad.running());
    EXPECT_FALSE(rowOn());
    EXPECT_EQ(desktop.messages, std::vector<std::string>{publish::kTextAdNoFolder});
    EXPECT_TRUE(enabledSetting());  // tried again at the next start

    ad.setEnabled(false);
    EXPECT_FALSE(enabledSetting());
}

// chooseFile adds ".txt" only to a name without an extension, so choosing "report.txt" stores it
// unchanged.
TEST_F(TextAdvertisingTest, ChosenNamesGetTxtOnlyWithoutAnExtension) {
    startOwner();
    owner->textAdvertising().chooseFile(dir.file("report"));
    EXPECT_EQ(std::get<std::string>(owner->setting(TextAdFile)), dir.file("report.txt"));
    owner->textAdvertising().chooseFile(dir.file("report.txt"));
    EXPECT_EQ(std::get<std::string>(owner->setting(TextAdFile)), dir.file("report.txt"));
}

// The store file is written before startOwner, so the owner finds advertising enabled with a
// one-line template when it starts. The expected preview ends with an empty line, like the default
// output.
TEST_F(TextAdvertisingTest, StartsFromTheStoredSettings) {
    dir.write("ads/.keep", "");
    dir.write("store.ini", "[Text Advertising]\r\nenable=1\r\nfile=" + dir.file("ads/ad.txt") +
                               "\r\ntemplate=1\r\ntemplate0=Port %port%\r\n");
    startOwner();
    EXPECT_TRUE(owner->textAdvertising().running());
    EXPECT_TRUE(rowOn());
    EXPECT_EQ(owner->textAdvertising().preview(), "Port" + owner->server().Port + "\r\n\r\n");
}

}  // namespace
}  // namespace apptest
