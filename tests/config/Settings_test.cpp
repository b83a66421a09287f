/*
 * Tests loadSettings, which builds a Settings value from a SettingsStore. For missing keys it uses
 * built-in defaults. It clamps integers that are out of range and writes the clamped value back.
 * It keeps the default, and leaves the stored text alone, when a value is of the wrong kind. It
 * also checks the max upload text and stores it. On an empty store, only "max upload" gets
 * written. A last test checks that compactVersion is dottedVersion with the dots removed.
 */
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "support/TempDir.h"

namespace {

using config::loadSettings;
using config::Settings;
using config::SettingsStore;

class LoadSettingsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    SettingsStore store{dir.file("store.ini")};
};

// With nothing stored, every field takes its built-in default. The file afterwards holds only the
// max upload entry, so the other defaults are not saved.
TEST_F(LoadSettingsTest, EmptyStoreGivesWindowDefaultsAndStoresOnlyMaxUpload) {
    const Settings s = loadSettings(store);
    EXPECT_EQ(s.port, "21");
    EXPECT_EQ(s.antiHammerConIn, 5);
    EXPECT_EQ(s.antiHammerSecs, 30);
    EXPECT_EQ(s.passiveBigPort, 65535);
    EXPECT_EQ(s.passiveSmallPort, 1024);
    EXPECT_EQ(s.maxUpload, "0");
    EXPECT_TRUE(s.placeOnLoad);
    EXPECT_TRUE(s.enforceAccounts);
    EXPECT_TRUE(s.ipAccessAllow);
    EXPECT_FALSE(s.ipAccessBlock);
    EXPECT_TRUE(s.simpleLog.toScreen && s.simpleLog.toFile && s.rawLog.toScreen && s.rawLog.toFile);
    EXPECT_EQ(s.simpleLog.fileName, "Tarnby.log");
    EXPECT_EQ(s.rawLog.fileName, "FTP.log");
    EXPECT_EQ(s.simpleLog.mode, 0);
    EXPECT_EQ(s.advertiseTime, "60");
    EXPECT_FALSE(s.maxUsers);
    EXPECT_EQ(s.maxUsersAllowed, 1);
    // The exact text shows the file format: a bracketed section line, key=value lines, and CRLF
    // line ends.
    EXPECT_EQ(dir.read("store.ini"), "[Server]\r\nmax upload=0\r\n");
}

// The second load finds max upload already valid, so it writes nothing and the file bytes match
// the first result.
TEST_F(LoadSettingsTest, SecondStartReadsTheSameValues) {
    loadSettings(store);
    const std::string afterFirst = dir.read("store.ini");
    const Settings s = loadSettings(store);
    // Nothing changed in between, so nothing is switched off and nothing is rewritten.
    EXPECT_TRUE(s.simpleLog.toFile && s.rawLog.toScreen);
    EXPECT_EQ(s.simpleLog.fileName, "Tarnby.log");
    EXPECT_TRUE(s.ipAccessAllow);
    EXPECT_EQ(dir.read("store.ini"), afterFirst);
}

// An invalid max upload text is replaced by "0" both in the result and in the store. The same call
// still reads every other stored key.
TEST_F(LoadSettingsTest, StoredValuesAreReadEvenAfterAnInvalidMaxUpload) {
    store.writeString("Server", "max upload", "fast");
    store.writeBool("Server", "IP Access", true);
    store.writeBool("Server", "Tarnby Log - file", false);
    store.writeString("Server", "Log - file where", "/var/log/tarnby/");
    store.writeInteger("Server", "Log - how", 1);
    store.writeString("IRC Admin", "Nick", "ftpbot");
    store.writeBool("Text Advertising", "enable", true);
    store.writeBool("Server", "max users", true);
    store.writeString("Server", "Max users allowed", "25");
    store.writeString("Server", "bind", "192.168.1.4");
    const Settings s = loadSettings(store);
    EXPECT_EQ(s.maxUpload, "0");
    EXPECT_EQ(store.readString("Server", "max upload"), "0");
    EXPECT_TRUE(s.ipAccess);
    EXPECT_FALSE(s.simpleLog.toFile);
    // The single "Log - file where" key supplies the raw log directory here; the first-start test
    // shows it also sets the simple log directory.
    EXPECT_EQ(s.rawLog.directory, "/var/log/tarnby/");
    EXPECT_EQ(s.rawLog.mode, 1);
    EXPECT_EQ(s.ircAdminNick, "ftpbot");
    EXPECT_TRUE(s.textAdEnable);
    EXPECT_TRUE(s.maxUsers);
    EXPECT_EQ(s.maxUsersAllowed, 25);
    EXPECT_EQ(s.bind, "192.168.1.4");
}

// Each row stores one value, loads, and then checks both the loaded field and the text left in the
// store. Examples: "500" for the connection count becomes 200, "-4" seconds becomes 1, and "65535"
// for the small port becomes 65534. An in-range value such as 17 comes back unchanged.
TEST_F(LoadSettingsTest, OutOfRangeValuesAreClampedAndWrittenBack) {
    struct Case {
        const char* name;
        const char* stored;
        // A pointer to an int member of Settings lets one table cover several fields; s.*c.field
        // reads the one the row names.
        int Settings::*field;
        int loaded;
    };
    const Case cases[] = {
        {"anti hammer-con in", "0", &Settings::antiHammerConIn, 1},
        {"anti hammer-con in", "500", &Settings::antiHammerConIn, 200},
        {"anti hammer-con in", "17", &Settings::antiHammerConIn, 17},
        {"anti hammer-secs", "-4", &Settings::antiHammerSecs, 1},
        {"passive mode big port", "70000", &Settings::passiveBigPort, 65535},
        {"passive mode big port", "0", &Settings::passiveBigPort, 1},
        {"passive mode small port", "65535", &Settings::passiveSmallPort, 65534},
        {"Max users allowed", "3000", &Settings::maxUsersAllowed, 2000},
        {"Max users allowed", "0", &Settings::maxUsersAllowed, 1},
    };
    for (const Case& c : cases) {
        store.writeString("Server", c.name, c.stored);
        const Settings s = loadSettings(store);
        EXPECT_EQ(s.*c.field, c.loaded) << c.name << "=" << c.stored;
        EXPECT_EQ(store.readString("Server", c.name), std::to_string(c.loaded)) << c.name;
    }
}

// Text that does not parse as the expected kind keeps the defaults (5, true, 1). Unlike an
// out-of-range number, the stored text is not overwritten.
TEST_F(LoadSettingsTest, WrongKindKeepsTheDefaultAndIsLeftAlone) {
    store.writeString("Server", "anti hammer-con in", "many");
    store.writeString("Server", "enforce accounts", "no");
    store.writeString("Server", "Max users allowed", "lots");
    const Settings s = loadSettings(store);
    EXPECT_EQ(s.antiHammerConIn, 5);
    EXPECT_TRUE(s.enforceAccounts);
    EXPECT_EQ(s.maxUsersAllowed, 1);
    EXPECT_EQ(store.readString("Server", "anti hammer-con in"), "many");
}

// The port is kept as text: an empty value becomes "21", and anything else, even "abc", is kept.
// Max upload accepts "12.5", "3." and ".5". It resets "1.2.3", "-1" and empty text to "0". The
// store holds the loaded result afterwards in every row.
TEST_F(LoadSettingsTest, PortAndMaxUploadTexts) {
    struct Case {
        const char* storedPort;
        const char* port;
        const char* storedUpload;
        const char* upload;
    };
    const Case cases[] = {
        {"", "21", "12.5", "12.5"}, {"2121", "2121", "3.", "3."}, {"abc", "abc", ".5", ".5"},
        {"21", "21", "1.2.3", "0"}, {"21", "21", "-1", "0"},      {"21", "21", "", "0"},
    };
    for (const Case& c : cases) {
        store.writeString("Server", "Port", c.storedPort);
        store.writeString("Server", "max upload", c.storedUpload);
        const Settings s = loadSettings(store);
        EXPECT_EQ(s.port, c.port) << c.storedPort;
        EXPECT_EQ(store.readString("Server", "port"), c.port) << c.storedPort;
        EXPECT_EQ(s.maxUpload, c.upload) << c.storedUpload;
        EXPECT_EQ(store.readString("Server", "max upload"), c.upload) << c.storedUpload;
    }
}

TEST(Version, CompactIsTheDottedFieldsWithoutSeparator) {
    std::string dotted = config::dottedVersion();
    // dottedVersion has four fields joined by exactly three dots.
    EXPECT_EQ(std::count(dotted.begin(), dotted.end(), '.'), 3);
    std::erase(dotted, '.');
    EXPECT_EQ(config::compactVersion(), dotted);
}

}  // namespace
