// The export file format: the exact marker, names the server could not use, the header left
// out of the accounts, and the extension rule.
#include <gtest/gtest.h>

#include "accounts/AccountExport.h"

namespace accounts {
namespace {

using platform::IniFile;

TEST(AccountExport, OnlyTheExactMarkerAndUsableNamesMakeAValidFile) {
    struct Case {
        const char* text;
        bool valid;
        std::vector<std::string> accounts;
    };
    // The marker's value must match in letter case too, while the header's section and key names
    // may be in any case. A file is refused when it lacks the header or its marker, or when a
    // section name holds "=".
    const Case cases[] = {
        {"[UserHeader-Reserved]\r\nvalid=tastes more like regular goat\r\n[bob]\r\npassword=1\r\n"
         "[carol]\r\npassword=2\r\n",
         true,
         {"bob", "carol"}},
        // The header in another letter case is still the header; accounts may come first.
        {"[bob]\r\npassword=1\r\n[userheader-reserved]\r\nVALID=tastes more like regular goat\r\n",
         true,
         {"bob"}},
        {"[UserHeader-Reserved]\r\nvalid=tastes more like regular goat\r\n", true, {}},
        {"[UserHeader-Reserved]\r\nvalid=Tastes more like regular goat\r\n[bob]\r\n", false, {}},
        {"[UserHeader-Reserved]\r\nversion=1.0\r\n[bob]\r\npassword=1\r\n", false, {}},
        {"[bob]\r\npassword=1\r\n", false, {}},
        {"", false, {}},
        {"\x7f\x45LF\x01\x02garbage", false, {}},
        {"[UserHeader-Reserved]\r\nvalid=tastes more like regular goat\r\n[a=b]\r\nx=1\r\n",
         false,
         {}},
        {"[UserHeader-Reserved]\r\nvalid=tastes more like regular goat\r\n[ bob]\r\nx=1\r\n",
         true,  // the reader trims section names: " bob" is bob
         {"bob"}},
    };
    for (const Case& c : cases) {
        const ExportContents contents = readExportFile(IniFile("x.tnbysvr", c.text));
        EXPECT_EQ(contents.valid, c.valid) << c.text;
        // Accounts are compared only for valid files, since the invalid cases list none to check.
        if (c.valid) {
            EXPECT_EQ(contents.accounts, c.accounts) << c.text;
        }
    }
}

TEST(AccountExport, CopiesEveryKeyInFileOrder) {
    const IniFile users("users.dat",
                        "[bob]\r\npassword=p\r\nratio_filesup=3\r\nallowip0=1.2.3.4\r\n"
                        "On login-popup=1\r\n[carol]\r\npassword=c\r\n");
    IniFile out("x.tnbysvr", "[dave]\r\npassword=d\r\n");
    ASSERT_TRUE(writeExportHeader(out, "1.2.3.4"));
    // The source section is found in any letter case and written under the name given. A missing
    // source returns false and adds nothing.
    ASSERT_TRUE(copyAccountSection(users, "BOB", out, "bob"));
    EXPECT_FALSE(copyAccountSection(users, "nobody", out, "nobody"));
    // Sections already in the output stay first and the header follows them. Key order is copied
    // as it stands, including a key name with a space.
    EXPECT_EQ(out.sections(), (std::vector<std::string>{"dave", "UserHeader-Reserved", "bob"}));
    EXPECT_EQ(out.keys("bob"), users.keys("bob"));
    EXPECT_EQ(out.readString("bob", "On login-popup", ""), "1");
    EXPECT_EQ(out.readString("UserHeader-Reserved", "valid", ""), kExportMarker);
}

TEST(AccountExport, ExtensionIsAddedOnlyWhenMissing) {
    EXPECT_EQ(withExportExtension("/tmp/users"), "/tmp/users.tnbysvr");
    EXPECT_EQ(withExportExtension("/tmp/users.tnbysvr"), "/tmp/users.tnbysvr");
    // A name that already has some extension keeps it. A dot in a folder name does not count, so
    // my.dir/users still gets .tnbysvr.
    EXPECT_EQ(withExportExtension("/tmp/users.bak"), "/tmp/users.bak");
    EXPECT_EQ(withExportExtension("/tmp/my.dir/users"), "/tmp/my.dir/users.tnbysvr");
    EXPECT_EQ(invalidExportFileText("a.tnbysvr"), "a.tnbysvr isn't a valid .tnbysvr file");
}

}  // namespace
}  // namespace accounts
