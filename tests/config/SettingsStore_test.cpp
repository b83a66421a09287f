/*
 * Tests SettingsStore, a key-value store kept in an INI-style file. The tests cover how missing or
 * wrongly typed values read, that section and key names match without regard to case, that each
 * write is saved at once with owner-only permissions, that a value which would break the file
 * layout is refused, and that changes made to the file outside the store are picked up. The last
 * two tests cover helpers from LiveSettings and StoredTexts that read and write through the same
 * store. Each test gets a fresh temporary directory.
 */
#include "config/SettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/LiveSettings.h"
#include "config/Settings.h"
#include "config/StoredTexts.h"
#include "support/TempDir.h"

namespace {

using config::SettingsStore;

class SettingsStoreTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    SettingsStore store{dir.file("cfg/tarnby-ftp/store.ini")};
};

// With no default argument, a missing key reads as false, as -555 and as an empty string. Later
// tests treat -555 as the integer marker for "absent or not an integer".
TEST_F(SettingsStoreTest, MissingValuesGiveTheMarkers) {
    EXPECT_FALSE(store.readBool("Server", "anti hammer"));
    EXPECT_EQ(store.readInteger("Server", "anti hammer-con in"), -555);
    EXPECT_EQ(store.readString("Nowhere", "host"), "");
}

TEST_F(SettingsStoreTest, NamesMatchWithoutCaseAndWritesAreSavedAtOnce) {
    // The three writes spell the section three different ways. The checks below only pass if all
    // three land in one section, with one entry per key.
    ASSERT_TRUE(store.writeString("Server", "Port", "2121"));
    ASSERT_TRUE(store.writeInteger("server", "anti hammer-secs", 30));
    ASSERT_TRUE(store.writeBool("SERVER", "Anti Hammer", true));

    // A second store on the same file sees every write; one value per name.
    SettingsStore other(store.path());
    // "other" is built after the writes and holds nothing from "store", so these reads show the
    // values are already on disk.
    EXPECT_EQ(other.readString("Server", "port"), "2121");
    EXPECT_EQ(other.readInteger("Server", "ANTI HAMMER-SECS"), 30);
    EXPECT_TRUE(other.readBool("server", "anti hammer"));
    // A write through the second store replaces the one existing entry. The raw file text is then
    // searched to show the old value is gone, not merely hidden by a later line.
    ASSERT_TRUE(other.writeString("Server", "PORT", "21"));
    EXPECT_EQ(store.readString("Server", "Port"), "21");
    const std::string text = dir.read("cfg/tarnby-ftp/store.ini");
    EXPECT_EQ(text.find("2121"), std::string::npos);

    struct stat st;
    ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
    // The file is created readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each row gives a stored text and what readInteger and readBool should return for it. -555 marks
// text that is not a whole 32-bit decimal. "2147483648" overflows int32_t and is rejected, while
// INT32_MIN is accepted. Any accepted nonzero integer reads as true, such as "7" or "-3".
TEST_F(SettingsStoreTest, ValueOfTheWrongKindReadsAsMissing) {
    struct Case {
        const char* stored;
        int32_t integer;
        bool boolean;
    };
    const Case cases[] = {
        {"7", 7, true},
        {"0", 0, false},
        {"-3", -3, true},
        {"abc", -555, false},
        {"", -555, false},
        {"1.5", -555, false},
        {"2147483648", -555, false},
        {"-2147483648", INT32_MIN, true},
        {"12abc", -555, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store.writeString("Server", "value", c.stored));
        EXPECT_EQ(store.readInteger("Server", "value"), c.integer) << c.stored;
        EXPECT_EQ(store.readBool("Server", "value"), c.boolean) << c.stored;
        // findBool holds a value exactly when the text parses as an integer, so the row's integer
        // column decides the expectation here.
        EXPECT_EQ(store.findBool("Server", "value").has_value(), c.integer != -555) << c.stored;
    }
}

// The file is overwritten directly between a write and a read, and the read returns the new text,
// so reads go to the file rather than to a copy held in memory.
TEST_F(SettingsStoreTest, ChangesMadeOutsideAreSeenByTheNextRead) {
    ASSERT_TRUE(store.writeString("Server", "host", "a.example"));
    dir.write("cfg/tarnby-ftp/store.ini", "[Server]\r\nhost=b.example\r\n");
    EXPECT_EQ(store.readString("Server", "host"), "b.example");
}

TEST_F(SettingsStoreTest, RefusedWriteIsReportedAndChangesNothing) {
    std::vector<std::string> errors;
    // onError receives a message whenever a write is refused; the test expects exactly one call.
    store.onError = [&](const std::string& e) { errors.push_back(e); };
    ASSERT_TRUE(store.writeString("Server", "host", "kept"));
    // A CR/LF followed by a section header would start new lines in the file, so the write returns
    // false and the stored value stays as it was.
    EXPECT_FALSE(store.writeString("Server", "host", "evil\r\n[Server]"));
    EXPECT_EQ(store.readString("Server", "host"), "kept");
    EXPECT_EQ(errors.size(), 1u);
}

// LiveSettings opens the same path, and "store" sees its writes through the file. setIpAccessMode
// writes "Allow" and "Block" as opposites. Calling it with false and then true checks that both
// keys flip in each direction.
TEST_F(SettingsStoreTest, IpAccessModeIsWrittenAsAPair) {
    config::LiveSettings live(store.path());
    config::setIpAccessMode(live, false);
    config::setIpAccessMode(live, true);
    EXPECT_TRUE(store.readBool("Server", "IP Access - Allow"));
    EXPECT_FALSE(store.readBool("Server", "IP Access - Block"));
    config::setIpAccessMode(live, false);
    EXPECT_FALSE(store.readBool("Server", "IP Access - Allow"));
    EXPECT_TRUE(store.readBool("Server", "IP Access - Block"));
}

TEST_F(SettingsStoreTest, StoredTextsStartFromTheirBuiltInValuesAndSurviveARestart) {
    EXPECT_EQ(config::welcomeMessage(store), std::vector<std::string>{"Welcome to my FTP server"});
    EXPECT_EQ(
        config::textAdTemplate(store),
        (std::vector<std::string>{"%status%", "%usersonline%", "%maxusers%", "%tnbyuptime%"}));
    EXPECT_TRUE(config::adChannels(store).empty());
    // A default-constructed PopupAppearance supplies the built-in colour that the last check
    // compares against.
    const config::PopupAppearance defaults;
    EXPECT_EQ(config::popupAppearance(store).color1, "#99ccff");

    ASSERT_TRUE(config::setWelcomeMessage(store, {"Hello", "Second line"}));
    ASSERT_TRUE(config::setAdChannels(store, {"#a", "#b"}));
    ASSERT_TRUE(config::setAdTemplate(store, {"Get %user%"}));
    ASSERT_TRUE(config::setAdAccount(store, "guest"));
    // The brace list fills color1, color2, seconds and cascade in that order, as the checks after
    // the restart confirm.
    ASSERT_TRUE(config::setPopupAppearance(store, {"#000000", "#ff00ff", 4, false}));

    // A new store on the same path stands for a program restart: everything it reads must come
    // from the file.
    SettingsStore restarted(store.path());
    EXPECT_EQ(config::welcomeMessage(restarted),
              (std::vector<std::string>{"Hello", "Second line"}));
    EXPECT_EQ(config::adChannels(restarted), (std::vector<std::string>{"#a", "#b"}));
    EXPECT_EQ(config::adTemplate(restarted), std::vector<std::string>{"Get %user%"});
    EXPECT_EQ(config::adAccount(restarted), "guest");
    const auto p = config::popupAppearance(restarted);
    EXPECT_EQ(p.color1, "#000000");
    EXPECT_EQ(p.color2, "#ff00ff");
    EXPECT_EQ(p.seconds, 4);
    EXPECT_FALSE(p.cascade);

    // An emptied welcome message stays empty; it does not fall back to the built-in text.
    ASSERT_TRUE(config::setWelcomeMessage(store, {}));
    EXPECT_TRUE(config::welcomeMessage(store).empty());
    // A hand-edited colour that is not #rrggbb keeps the built-in one.
    ASSERT_TRUE(store.writeString("Tarnby FTP", "popup color 1", "blue"));
    EXPECT_EQ(config::popupAppearance(store).color1, defaults.color1);
}

}  // namespace
