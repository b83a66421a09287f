/*
 * These tests cover the autostart desktop entry. autostartEntry builds the text of a desktop file
 * that starts with "[Desktop Entry]\nType=Application\n" and whose Exec line quotes the program
 * path, then adds the word "windows". An Autostart object bound to one file path writes, checks
 * and removes that file. write creates missing folders and refuses a path that no Exec line can
 * hold. A failed write or remove leaves the earlier file as it was. An empty path makes every call
 * do nothing, and autostartPath returns an empty path for a given data directory but a path under
 * an autostart folder otherwise.
 */
#include "config/Autostart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/Paths.h"
#include "support/ReadOnly.h"
#include "support/TempDir.h"

namespace {

// execLine finds "\nExec=" and returns the text from just after that newline up to the next one.
// For example, "…\nExec=\"/x\" windows\n…" yields Exec="/x" windows. If no Exec line exists, at +
// 1 wraps to 0 and the first line is returned, so the comparison fails rather than throwing.
std::string execLine(const std::string& entry) {
    const size_t at = entry.find("\nExec=");
    return entry.substr(at + 1, entry.find('\n', at + 1) - at - 1);
}

TEST(Autostart, ExecQuotesThePathByTheDesktopEntryRules) {
    struct Case {
        std::string path, exec;
    } cases[] = {
        {"/usr/local/bin/tarnby-ftp", R"(Exec="/usr/local/bin/tarnby-ftp" windows)"},
        {"/home/ann/My Apps/tarnby-ftp", R"(Exec="/home/ann/My Apps/tarnby-ftp" windows)"},
        // Inside quotes " ` $ \ take a backslash, and the value doubles every backslash.
        {R"(/opt/a"b`c$d\e)", R"(Exec="/opt/a\\"b\\`c\\$d\\\\e" windows)"},
        // A field code would be expanded by the launcher.
        {"/opt/100%u/tarnby-ftp", R"(Exec="/opt/100%%u/tarnby-ftp" windows)"},
    };
    for (const auto& c : cases) {
        const std::string entry = config::autostartEntry(c.path);
        EXPECT_EQ(execLine(entry), c.exec) << c.path;
        // rfind with position 0 returns 0 only when the entry starts with these two lines.
        EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    }
}

// The calls run in a fixed order. A remove with no file is not an error. The first write creates
// the missing "config/autostart" folders. A second write replaces the file's contents.
TEST(Autostart, CheckingWritesTheEntryAndUncheckingRemovesIt) {
    testsupport::TempDir dir;
    const config::Autostart autostart(dir.file("config/autostart/tarnby-ftp.desktop"));
    EXPECT_FALSE(autostart.exists());
    EXPECT_EQ(autostart.remove(), std::nullopt);  // nothing to remove is no error

    EXPECT_EQ(autostart.write("/usr/bin/tarnby-ftp"), std::nullopt);  // makes its folder
    EXPECT_TRUE(autostart.exists());
    EXPECT_EQ(dir.read("config/autostart/tarnby-ftp.desktop"),
              config::autostartEntry("/usr/bin/tarnby-ftp"));
    EXPECT_EQ(autostart.write("/usr/local/bin/tarnby-ftp"), std::nullopt);
    EXPECT_NE(dir.read("config/autostart/tarnby-ftp.desktop").find("/usr/local/bin/"),
              std::string::npos);

    // A path that no Exec line can hold changes nothing.
    const auto refused = autostart.write("/tmp/evil\nExec=/bin/sh");
    ASSERT_TRUE(refused);
    EXPECT_EQ(dir.read("config/autostart/tarnby-ftp.desktop"),
              config::autostartEntry("/usr/local/bin/tarnby-ftp"));

    EXPECT_EQ(autostart.remove(), std::nullopt);
    EXPECT_FALSE(autostart.exists());

    // No path: nothing is read or written (a run on its own data directory).
    const config::Autostart none("");
    EXPECT_FALSE(none.exists());
    EXPECT_EQ(none.write("/usr/bin/tarnby-ftp"), std::nullopt);
    EXPECT_EQ(config::autostartPath(std::string("/tmp/x")), "");
    EXPECT_NE(config::autostartPath(std::nullopt).find("/autostart/tarnby-ftp.desktop"),
              std::string::npos);
}

// The write and the remove both run while the folder is read-only. Both return an error, and the
// write error names the file. The entry written before stays byte for byte.
TEST(Autostart, AFailedWriteKeepsTheEntryThatWasThere) {
    testsupport::TempDir dir;
    const config::Autostart autostart(dir.file("autostart/tarnby-ftp.desktop"));
    ASSERT_EQ(autostart.write("/usr/bin/tarnby-ftp"), std::nullopt);
    std::optional<std::string> error, removeError;
    {
        testsupport::ReadOnlyFolder readOnly(dir.file("autostart"));
        error = autostart.write("/opt/other/tarnby-ftp");
        removeError = autostart.remove();
    }
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("autostart/tarnby-ftp.desktop"), std::string::npos);
    ASSERT_TRUE(removeError);
    EXPECT_EQ(dir.read("autostart/tarnby-ftp.desktop"),
              config::autostartEntry("/usr/bin/tarnby-ftp"));
}

TEST(Autostart, CurrentExecutableIsThisProgram) {
    // currentExecutable gives the path of the running test binary, whose file name is
    // "tests_config".
    const std::string self = config::currentExecutable();
    EXPECT_EQ(std::filesystem::path(self).filename(), "tests_config");
}

}  // namespace
