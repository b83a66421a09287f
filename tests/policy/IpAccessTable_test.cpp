/*
 * Exercises the server-wide IP list kept in ip.dat, which has a [block] and an [allow] section.
 * The stored mode pair picks which section is shown and checked: in allow-all mode [block] entries
 * are refused, in block-all mode only [allow] entries are admitted, both stored acts as block-all,
 * and neither refuses everyone while the list is enabled. The fixture writes a fixed file before
 * each test and replaces WriteMode with a recorder, so a mode change shows up as the bool it
 * passes. Edits go to the file, and a fresh table reading it must list the same rows.
 */
#include "policy/IpAccessTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/IniFile.h"
#include "support/TempDir.h"

using policy::IpAccessMode;
using policy::IpAccessRow;
using policy::IpAccessTable;

namespace policy {
void PrintTo(const IpAccessRow& r, std::ostream* os) {
    *os << "{" << r.ip << ", " << r.access << ", " << r.notes << "}";
}
}  // namespace policy

namespace {

const char* kIpDat =
    "[block]\r\n10.0.0.5=noisy\r\n192.168.001.010=typed with zeros\r\n"
    "[allow]\r\n10.0.0.7=office\r\n";

class IpAccessTableTest : public ::testing::Test {
protected:
    // table is built from the path as a member, then the body writes the file; each test calls
    // loadMode afterwards, which sees the file as written.
    IpAccessTableTest() : table(dir.file("ip.dat")) {
        dir.write("ip.dat", kIpDat);
        table.WriteMode = [this](bool allowAll) {
            writes.push_back(allowAll);
            // Reports the mode write as successful.
            return true;
        };
    }

    testsupport::TempDir dir;
    IpAccessTable table;
    std::vector<bool> writes;
};

TEST_F(IpAccessTableTest, ServerIpRefusedByModeAndList) {
    struct Case {
        const char* what;
        bool on;
        bool allowStored, blockStored;
        const char* address;
        bool refused;
    };
    // allowStored and blockStored are the stored mode pair handed to loadMode.
    const Case cases[] = {
        {"off admits all", false, false, true, "10.0.0.9", false},
        {"allow mode refuses listed", true, true, false, "10.0.0.5", true},
        {"allow mode, zeros typed", true, true, false, "192.168.1.10", true},
        {"allow mode admits others", true, true, false, "10.0.0.9", false},
        {"block mode admits listed", true, false, true, "10.0.0.7", false},
        {"block mode refuses others", true, false, true, "10.0.0.5", true},
        {"both stored: block wins", true, true, true, "10.0.0.9", true},
        {"neither mode refuses all", true, false, false, "10.0.0.7", true},
    };
    for (const auto& c : cases) {
        table.setEnabled(c.on);
        table.loadMode(c.allowStored, c.blockStored);
        EXPECT_EQ(table.serverIpRefused(c.address), c.refused) << c.what;
    }
}

TEST_F(IpAccessTableTest, BlockModeWithEmptyListRefusesAllUntilSwitchedOff) {
    // An empty list in block-all mode admits nobody, not even loopback.
    dir.write("ip.dat", "");
    table.setEnabled(true);
    table.loadMode(false, true);
    EXPECT_TRUE(table.serverIpRefused("127.0.0.1"));
    table.setEnabled(false);
    EXPECT_FALSE(table.serverIpRefused("127.0.0.1"));
}

TEST_F(IpAccessTableTest, ModeChangeWritesThePairAndRefills) {
    // With neither mode stored, no section is shown.
    table.loadMode(false, false);
    EXPECT_EQ(table.mode(), IpAccessMode::None);
    EXPECT_EQ(table.size(), 0u);

    // Block-all shows the [allow] entries, labelled "Allow".
    table.chooseMode(IpAccessMode::BlockAll);
    EXPECT_EQ(table.rows(), (std::vector<IpAccessRow>{{"10.0.0.7", "Allow", "office"}}));
    table.chooseMode(IpAccessMode::AllowAll);
    EXPECT_EQ(table.rows(),
              (std::vector<IpAccessRow>{{"10.0.0.5", "Block", "noisy"},
                                        {"192.168.001.010", "Block", "typed with zeros"}}));
    // One write for each chooseMode call: false for BlockAll, true for AllowAll.
    EXPECT_EQ(writes, (std::vector<bool>{false, true}));
}

TEST_F(IpAccessTableTest, AddEditRemoveKeepFileAndRowsTogether) {
    table.setEnabled(true);
    table.loadMode(true, false);

    // Adding checks address syntax: 256 is out of range.
    EXPECT_EQ(table.addEntry("10.0.0.256", "x"), "10.0.0.256 is not a valid IP address");
    EXPECT_EQ(table.addEntry("10.0.0.8", "new one"), std::nullopt);
    // Appended after the two loaded entries and labelled "Block", since allow-all mode shows
    // [block].
    EXPECT_EQ(table.at(2), (IpAccessRow{"10.0.0.8", "Block", "new one"}));
    EXPECT_TRUE(table.serverIpRefused("10.0.0.8"));

    // The editor refuses an address another row holds, in any spelling, and checks no syntax.
    EXPECT_EQ(table.editEntry(2, "10.0.0.005", "dup"), "IP already exists");
    EXPECT_EQ(table.editEntry(2, "10.0.0.8", "same address, new note"), std::nullopt);
    // Accepted although it is not an address; the old key is removed from [block] and the new one
    // holds the note.
    EXPECT_EQ(table.editEntry(2, "host.example", "renamed"), std::nullopt);

    platform::IniFile ini(dir.file("ip.dat"));
    EXPECT_FALSE(ini.valueExists("block", "10.0.0.8"));
    EXPECT_EQ(ini.readString("block", "host.example", ""), "renamed");

    // Adds a stray section named after the entry, so the test can check that removeEntry deletes
    // it along with the key.
    dir.write("ip.dat", ini.text() + "[10.0.0.5]\r\nstray=1\r\n");
    // Row 0 is 10.0.0.5.
    table.removeEntry(0);
    ini.reload();
    EXPECT_FALSE(ini.valueExists("block", "10.0.0.5"));
    EXPECT_FALSE(ini.sectionExists("10.0.0.5"));
    EXPECT_TRUE(ini.valueExists("allow", "10.0.0.7"));  // the other mode's list stays
    EXPECT_FALSE(table.serverIpRefused("10.0.0.5"));

    IpAccessTable fresh(dir.file("ip.dat"));
    fresh.loadMode(true, false);
    // A second table loading the same mode from the file sees the same rows.
    EXPECT_EQ(fresh.rows(), table.rows());
}

}  // namespace
