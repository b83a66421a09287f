/*
 * Checks platform::IniFile end to end against real files in a temporary directory. It covers how
 * lines, sections and keys are parsed and looked up, the typed and list readers and writers, and
 * section and key edits. It also covers refusal of texts that would not read back, and save() with
 * its file modes and its failure handling. Each test writes a fixture file (or none) with TempDir,
 * opens it as an IniFile, and then either reads through the accessors or saves and compares the
 * raw bytes. Section and key lookups ignore letter case, while sections() and keys() return names
 * as first written.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/TempDir.h"

using platform::IniFile;
using testsupport::TempDir;

namespace {

// Mixes CRLF and LF line ends, and includes a repeated section spelled in a different case, so the
// parser must merge sections without regard to case.
const char* kSample =
    "stray=before any section\r\n"
    "; a comment\r\n"
    "[Alice]\r\n"
    "Password = secret \r\n"
    "count=12\r\n"
    "neg=-7\r\n"
    "plus=+3\r\n"
    "bad=12abc\r\n"
    "empty=\r\n"
    "huge=99999999999999999999\r\n"
    "flag=1\r\n"
    "flagtwo=2\r\n"
    "off=0\r\n"
    "eq=a=b\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "noequals\r\n"
    "\r\n"
    "[bob]\n"  // LF only
    "path=C:\\srv\\ftp\\\n"
    "lonecr=a\rb\n"
    "[a]b]\r\n"
    "x=1\r\n"
    "[ALICE]\r\n"  // repeated section joins the first
    "later=yes\r\n";

// Each row reads one key as a string, an integer and a bool, each with its own default. A default
// appearing in a column shows that reader rejected the text.
struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;  // readString with default "DEF"
    int64_t integer;       // readInteger with default -1
    int boolean;           // readBool with default false (0/1)
};

TEST(IniFileTest, ReadsByTheRules) {
    TempDir dir;
    dir.write("f.dat", kSample);
    IniFile ini(dir.file("f.dat"));
    // The bool column follows the integer column: text that reads as an integer gives true when
    // non-zero, and anything else, such as "12abc", the empty value or the overflowing number,
    // keeps the default.
    const ReadCase cases[] = {
        {"alice", "PASSWORD", "secret", -1, 0},  // names without case, value trimmed
        {"Alice", "count", "12", 12, 1},
        {"Alice", "neg", "-7", -7, 1},
        {"Alice", "plus", "+3", 3, 1},
        {"Alice", "bad", "12abc", -1, 0},  // not an integer: the default
        {"Alice", "empty", "", -1, 0},
        {"Alice", "huge", "99999999999999999999", -1, 0},  // overflow: the default
        {"Alice", "flag", "1", 1, 1},
        {"Alice", "flagtwo", "2", 2, 1},  // any non-zero is true
        {"Alice", "off", "0", 0, 0},
        {"Alice", "eq", "a=b", -1, 0},        // split at the first "="
        {"Alice", "dup", "first", -1, 0},     // first of duplicates wins
        {"Alice", "noequals", "DEF", -1, 0},  // not a key
        {"Alice", "later", "yes", -1, 0},
        {"Alice", "missing", "DEF", -1, 0},
        {"nosuch", "count", "DEF", -1, 0},
        {"BOB", "path", "C:\\srv\\ftp\\", -1, 0},
        {"bob", "lonecr", "a\rb", -1, 0},  // only a CR before LF ends a line
        {"a]b", "x", "1", 1, 1},
        {"", "stray", "DEF", -1, 0},
    };
    for (const ReadCase& c : cases) {
        // Tags every failure inside the loop with section/key.
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.readString(c.section, c.key, "DEF"), c.expected);
        EXPECT_EQ(ini.readInteger(c.section, c.key, -1), c.integer);
        EXPECT_EQ(ini.readBool(c.section, c.key, false), c.boolean != 0);
    }
    EXPECT_TRUE(ini.readBool("Alice", "bad", true));  // unparsable bool keeps its default
    // Each section is listed once, in order of first appearance and with its first spelling.
    // [ALICE] adds no entry, and the stray key before any section belongs to none of them.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Alice", "bob", "a]b"}));
    // Keys keep file order, so "later", from the repeated section, comes after all of Alice's own
    // keys.
    EXPECT_EQ(ini.keys("alice").front(), "Password");
    EXPECT_EQ(ini.keys("alice").back(), "later");
}

TEST(IniFileTest, MissingFileReadsAsEmpty) {
    TempDir dir;
    // A missing file opens as an empty document, and opening it does not create it.
    IniFile ini(dir.file("none.dat"));
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_EQ(ini.readString("s", "k", "d"), "d");
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.dat")));
}

TEST(IniFileTest, ListsUseCountAndIgnoreLeftovers) {
    TempDir dir;
    // item=2 counts item0 and item1, so item2 is left over. "one" is read from index 1, "gap"
    // lacks gap1, "wild" claims a huge count with a single item, and "negative" has a count below
    // zero.
    dir.write("l.dat",
              "[s]\r\nitem=2\r\nitem0=a\r\nitem1=b\r\nitem2=leftover\r\n"
              "one=2\r\none1=x\r\none2=y\r\none3=z\r\n"
              "gap=3\r\ngap0=p\r\ngap2=r\r\n"
              "wild=999999999\r\nwild0=w\r\n"
              "negative=-1\r\nnegative0=n\r\n");
    IniFile ini(dir.file("l.dat"));
    using V = std::vector<std::string>;
    EXPECT_EQ(ini.readList("s", "item"), (V{"a", "b"}));
    // The third argument is the first index: with 1, the count of 2 reads one1 and one2 and
    // ignores one3.
    EXPECT_EQ(ini.readList("S", "ONE", 1), (V{"x", "y"}));
    // A numbered item missing inside the count reads as an empty string, so later items keep their
    // positions.
    EXPECT_EQ(ini.readList("s", "gap"), (V{"p", "", "r"}));
    // A negative count reads as an empty list, the same as an absent count key.
    EXPECT_EQ(ini.readList("s", "negative"), V{});
    EXPECT_EQ(ini.readList("s", "absent"), V{});
    // A damaged count must not allocate without bound.
    EXPECT_LE(ini.readList("s", "wild").size(), ini.keys("s").size());

    // Shrinking a list drops its old items.
    ASSERT_TRUE(ini.writeList("s", "item", {"only"}));
    EXPECT_FALSE(ini.valueExists("s", "item1"));
    EXPECT_TRUE(ini.valueExists("s", "item2"));  // was never part of the list
    EXPECT_EQ(ini.readList("s", "item"), V{"only"});
    // A list with any item that would not read back is refused as a whole, so the stored list is
    // left unchanged.
    EXPECT_FALSE(ini.writeList("s", "item", {"ok", "bad\nline"}));
    EXPECT_EQ(ini.readList("s", "item"), V{"only"});
}

TEST(IniFileTest, WritesKeepFileOrderAndRoundTrip) {
    TempDir dir;
    dir.write("o.dat", "[B]\r\nz=1\r\na=2\r\n[A]\r\nk=v\r\n");
    IniFile ini(dir.file("o.dat"));
    ASSERT_TRUE(ini.writeString("b", "A", "changed"));  // existing key keeps its place and name
    ASSERT_TRUE(ini.writeInteger("b", "new", -5));      // new key at the end of its section
    ASSERT_TRUE(ini.writeBool("C", "flag", true));      // new section at the end of the file
    ASSERT_TRUE(ini.writeString("A", "spaced", "  x  "));
    std::string error;
    // On failure, save fills the string given by pointer, and the test streams it into the failure
    // message.
    ASSERT_TRUE(ini.save(&error)) << error;
    // The saved form uses CRLF, writes key=value with no spaces around "=", trims the value ("  x
    // " becomes x), writes true as 1, and puts one empty line after every section but the last.
    EXPECT_EQ(dir.read("o.dat"),
              "[B]\r\nz=1\r\na=changed\r\nnew=-5\r\n\r\n[A]\r\nk=v\r\nspaced=x\r\n\r\n"
              "[C]\r\nflag=1\r\n");

    IniFile again(dir.file("o.dat"));
    EXPECT_EQ(again.readInteger("B", "new", 0), -5);
    EXPECT_TRUE(again.readBool("c", "FLAG", false));
    EXPECT_EQ(again.readString("a", "spaced", ""), "x");
}

TEST(IniFileTest, EditsSectionsAndKeys) {
    TempDir dir;
    // Starts from a missing file, so every section comes from a write, in creation order.
    IniFile ini(dir.file("e.dat"));
    ini.writeString("one", "k", "1");
    ini.writeString("two", "k", "2");
    ini.writeString("three", "k", "3");
    EXPECT_FALSE(ini.renameSection("one", "TWO"));  // another section has that name
    EXPECT_FALSE(ini.renameSection("none", "x"));
    EXPECT_TRUE(ini.renameSection("one", "ONE"));  // letter case only: in place
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"ONE", "two", "three"}));
    ini.eraseSection("TWO");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"ONE", "three"}));
    EXPECT_EQ(ini.readString("three", "k", ""), "3");  // lookups survive the erase
    // Deleting a section's only key leaves the section in place, now empty.
    ini.deleteKey("ONE", "K");
    EXPECT_FALSE(ini.valueExists("one", "k"));
    EXPECT_TRUE(ini.sectionExists("one"));
}

TEST(IniFileTest, LargeSectionsFindKeysAfterEdits) {
    TempDir dir;
    IniFile ini(dir.file("big.dat"));
    std::vector<std::string> items;
    for (int i = 0; i < 100; ++i)
        items.push_back("v" + std::to_string(i));
    // writeList also writes the count key n, so the section holds 101 keys before the delete and
    // 100 after. Rewriting N0 updates n0 in place rather than adding a key.
    ASSERT_TRUE(ini.writeList("s", "n", items));
    ini.deleteKey("s", "N50");
    EXPECT_EQ(ini.readString("s", "n51", ""), "v51");
    EXPECT_EQ(ini.readString("S", "N99", ""), "v99");
    EXPECT_FALSE(ini.valueExists("s", "n50"));
    ASSERT_TRUE(ini.writeString("s", "N0", "changed"));
    EXPECT_EQ(ini.keys("s").size(), 100u);  // count key + 99 items
}

TEST(IniFileTest, RefusesTextsThatWouldNotReadBack) {
    TempDir dir;
    IniFile ini(dir.file("r.dat"));
    struct Case {
        std::string section, key, value;
    };
    // Each case has a line break or NUL in some part, a key containing "=" or starting with ";" or
    // "[", a blank key, or an empty section name. Every refusal must leave the document unchanged,
    // so no section exists afterwards.
    const Case refused[] = {
        {"s", "k", "a\r\nforged=1"},
        {"s", "k", "a\nb"},
        {"s", "k", "a\rb"},
        {"s", "k", std::string("a\0b", 3)},
        {"s\n", "k", "v"},
        {"s]\r\n[t", "k", "v"},
        {std::string("s\0", 2), "k", "v"},
        {"s", "k\r", "v"},
        {"s", "a=b", "v"},
        {"s", ";k", "v"},
        {"s", "[k", "v"},
        {"s", " ", "v"},
        {"", "k", "v"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.section + "/" + c.key + "/" + c.value);
        EXPECT_FALSE(ini.writeString(c.section, c.key, c.value));
    }
    EXPECT_TRUE(ini.sections().empty());
    // renameSection applies the same check to the new name.
    EXPECT_FALSE(ini.renameSection("s", "x\ny"));
}

TEST(IniFileTest, SaveSetsModesAndKeepsExistingMode) {
    TempDir dir;
    IniFile fresh(dir.file("users.dat"));
    fresh.writeString("u", "k", "v");
    // A newly created file gets the mode passed to save.
    ASSERT_TRUE(fresh.save(nullptr, 0600));
    struct stat st;
    ASSERT_EQ(stat(dir.file("users.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // An existing file keeps its own mode on save: 0640 survives even though save is passed 0600
    // again.
    chmod(dir.file("users.dat").c_str(), 0640);
    fresh.writeString("u", "k", "w");
    ASSERT_TRUE(fresh.save(nullptr, 0600));
    ASSERT_EQ(stat(dir.file("users.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(IniFileTest, FailedSaveReportsAndKeepsOldFile) {
    TempDir dir;
    // The parent is a regular file: nothing can be created there.
    dir.write("plain", "x");
    IniFile orphan(dir.file("plain/f.dat"));
    orphan.writeString("s", "k", "v");
    std::string error;
    EXPECT_FALSE(orphan.save(&error));
    // The error text names the path that could not be written.
    EXPECT_NE(error.find("plain/f.dat"), std::string::npos) << error;

    // A write that runs out of room (a file size limit stands in for a full disk) must leave
    // the old content whole.
    dir.write("keep.dat", "[s]\r\nk=old\r\n");
    IniFile ini(dir.file("keep.dat"));
    // A 64 KiB value makes the new content far larger than the 1024-byte limit set below, so the
    // write must fail partway through.
    ini.writeString("s", "k", std::string(64 * 1024, 'n'));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
    // killing the test process. The limit and the handler are restored right after save, before
    // any check that could end the test.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    bool ok = ini.save(&error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    // The old bytes are intact, so the partial output never replaced the file.
    EXPECT_EQ(dir.read("keep.dat"), "[s]\r\nk=old\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);  // "plain" and keep.dat: the temporary file was removed
}

}  // namespace
