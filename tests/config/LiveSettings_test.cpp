// Changing settings at run time through the one table: every row reaches the store under its
// own name and comes back at the next start, each kind is stored in its own form, and values a
// row refuses change nothing.
#include "config/LiveSettings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "support/TempDir.h"

namespace {

using config::LiveSettings;
using config::SettingKind;
using config::SettingValue;
namespace setting = config::setting;

// Each test gets a fresh temporary folder and a store path inside it, so no stored values carry
// over between tests.
class LiveSettingsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.file("store.ini");
};

// A value of the row's kind that the row keeps as it is and that differs from its default.
SettingValue otherValue(const config::SettingDef& d) {
    // The function starts from the row's default and tries the candidates for its kind in order.
    // It takes the first one that checkedValue returns unchanged, neither refused nor clamped, and
    // that differs from the default. For example, on an integer row whose minimum lies above 7,
    // the clamped 7 differs from v, so 150 is tried next.
    const SettingValue def = config::defaultValue(d.id);
    std::vector<SettingValue> candidates;
    switch (d.kind) {
        case SettingKind::Boolean:
            candidates = {!std::get<bool>(def)};
            break;
        case SettingKind::Integer:
            candidates = {7, 150, 1500, 65000};
            break;
        case SettingKind::Text:
            candidates = {"2121", "#a1b2c3", "12.5", "ftp.example.org = here"};
            break;
        case SettingKind::List:
            candidates = {std::vector<std::string>{"line one", "", "line = three"}};
            break;
    }
    for (const SettingValue& v : candidates) {
        const auto checked = config::checkedValue(d.id, v);
        if (checked && *checked == v && v != def)
            return v;
    }
    // ADD_FAILURE records the failure without leaving the test, so the remaining rows are still
    // checked.
    ADD_FAILURE() << d.name << ": no candidate value fits the row";
    return def;
}

// The first LiveSettings lives in an inner block, so it is gone before the restart reads the same
// file. written is filled in table order and read back by index in the same order.
TEST_F(LiveSettingsTest, EveryRowComesBackAfterARestart) {
    std::vector<SettingValue> written;
    {
        LiveSettings live(path);
        live.load();
        for (const config::SettingDef& d : config::settingsTable()) {
            written.push_back(otherValue(d));
            EXPECT_TRUE(live.set(d.id, written.back())) << d.name;
            EXPECT_EQ(live.get(d.id), written.back()) << d.name;
        }
    }
    LiveSettings restarted(path);
    restarted.load();
    size_t i = 0;
    for (const config::SettingDef& d : config::settingsTable()) {
        EXPECT_EQ(restarted.get(d.id), written[i++]) << d.name;
        // Under the row's own section and name, whatever their letter case.
        EXPECT_TRUE(restarted.store().findString(d.section, d.name).has_value()) << d.name;
    }
}

// The stored forms are set by kind. A bool is stored as 1 or 0, an integer in decimal, and a text
// as it is. A list is stored as its count followed by indexed keys. Every line ends with CRLF.
TEST_F(LiveSettingsTest, EachKindIsStoredInItsOwnForm) {
    LiveSettings live(path);
    live.load();
    ASSERT_TRUE(live.set(setting::StartOnLoad, true));
    ASSERT_TRUE(live.set(setting::PlaceOnLoad, false));
    ASSERT_TRUE(live.set(setting::AntiHammerSecs, 45));
    ASSERT_TRUE(live.set(setting::Host, std::string("ftp.example.org")));
    ASSERT_TRUE(live.set(setting::Welcome, std::vector<std::string>{"A", "B"}));
    const std::string text = dir.read("store.ini");
    for (const char* line :
         {"start on load=1\r\n", "place on load=0\r\n", "anti hammer-secs=45\r\n",
          "Host=ftp.example.org\r\n", "welcome=2\r\nwelcome0=A\r\nwelcome1=B\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// A wrong kind, a non-decimal upload cap, an empty port, a colour that is not in "#rrggbb" form,
// and zero seconds are all refused. None of them calls onChanged. Values out of range are clamped
// instead: 5000 becomes 2000 and -3 becomes 1. set still returns true, the clamped value is
// stored, and onChanged fires once for each accepted set, in order.
TEST_F(LiveSettingsTest, RefusedValuesChangeNothingAndIntegersAreClamped) {
    LiveSettings live(path);
    live.load();
    std::vector<setting::Id> told;
    live.onChanged = [&](setting::Id id) { told.push_back(id); };

    EXPECT_FALSE(live.set(setting::Port, true));                      // another kind
    EXPECT_FALSE(live.set(setting::MaxUpload, std::string("fast")));  // not a decimal number
    EXPECT_FALSE(live.set(setting::Port, std::string()));             // an empty port
    EXPECT_FALSE(live.set(setting::PopupColor1, std::string("blue")));
    EXPECT_FALSE(live.set(setting::PopupSeconds, 0));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(live.values().port, "21");
    EXPECT_EQ(live.values().maxUpload, "0");
    EXPECT_EQ(live.values().popup.seconds, 10);

    EXPECT_TRUE(live.set(setting::MaxUsersAllowed, 5000));
    EXPECT_TRUE(live.set(setting::PassiveSmallPort, -3));
    EXPECT_EQ(live.values().maxUsersAllowed, 2000);
    EXPECT_EQ(live.values().passiveSmallPort, 1);
    EXPECT_EQ(live.store().readInteger(config::kServer, "Max users allowed"), 2000);
    EXPECT_EQ(told,
              (std::vector<setting::Id>{setting::MaxUsersAllowed, setting::PassiveSmallPort}));
}

TEST_F(LiveSettingsTest, ThisRunOnlyAndStoredOnlyRows) {
    LiveSettings live(path);
    live.load();
    // setForThisRun changes the value in memory only, and the store gains no "port" key.
    live.setForThisRun(setting::Port, std::string("2200"));
    EXPECT_EQ(live.values().port, "2200");
    EXPECT_FALSE(live.store().findString(config::kServer, "port").has_value());

    // A row that is not kept in memory is read where it is: another writer's change shows.
    EXPECT_EQ(live.get<std::string>(setting::Column1), "");
    live.store().writeString(config::kTarnbyFtp, "column 1", "%Users online%");
    EXPECT_EQ(live.get<std::string>(setting::Column1), "%Users online%");
}

// A line break, or a NUL kept by the three-character string, is refused. The earlier values remain
// in memory.
TEST_F(LiveSettingsTest, TextsWithLineBreaksAreRefused) {
    LiveSettings live(path);
    live.load();
    EXPECT_FALSE(live.set(setting::Host, std::string("evil\r\n[Server]")));
    EXPECT_FALSE(live.set(setting::Welcome, std::vector<std::string>{"ok", "a\nb"}));
    EXPECT_FALSE(live.set(setting::Bind, std::string("a\0b", 3)));
    EXPECT_EQ(live.values().host, "");
    EXPECT_EQ(live.values().welcome, std::vector<std::string>{"Welcome to my FTP server"});
}

TEST_F(LiveSettingsTest, AValueThatCannotBeStoredHoldsForThisRunAndIsReported) {
    // A folder named store.ini stands where the file should be, so every write to it fails. set
    // returns false, but the new value is still kept in memory and onChanged fires. The store
    // reports the failure once through onError.
    dir.write("store.ini/x", "");  // a folder where the file should be
    LiveSettings live(path);
    live.load();
    std::vector<std::string> errors;
    live.store().onError = [&](const std::string& e) { errors.push_back(e); };
    int told = 0;
    live.onChanged = [&](setting::Id) { ++told; };
    EXPECT_FALSE(live.set(setting::Host, std::string("ftp.example.org")));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(live.values().host, "ftp.example.org");
}

}  // namespace
