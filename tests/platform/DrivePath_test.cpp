/*
 * Checks how drive-letter paths map to POSIX paths, where only C: is accepted and stands for the
 * root, and checks the file helpers that take drive paths and return errno values, with 0 for
 * success. Temporary directories are turned into drive paths with driveFromPosix, so every helper
 * is reached through the same syntax its callers use.
 */
#include "platform/DrivePath.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "support/TempDir.h"

using namespace platform;

TEST(DrivePath, DriveToPosix) {
    struct Case {
        const char* drive;
        const char* posix;  // nullptr: does not exist
    } cases[] = {
        {"C:\\srv\\ftp\\x.txt", "/srv/ftp/x.txt"},
        {"c:\\srv\\", "/srv/"},
        {"C:\\", "/"},
        {"C:", "/"},
        {"C:\\a\\\\b", "/a/b"},
        {"C:/mixed\\seps", "/mixed/seps"},
        {"C:\\sp ace\\\xe9t\xe9", "/sp ace/\xe9t\xe9"},
        {"D:\\srv", nullptr},
        {"\\\\host\\share\\x", nullptr},
        {"C:relative", nullptr},
        {"srv\\x", nullptr},
        {"", nullptr},
        {"C:\\a\nb", nullptr},
    };
    for (const auto& c : cases) {
        auto got = posixFromDrive(c.drive);
        if (c.posix) {
            ASSERT_TRUE(got.has_value()) << c.drive;
            EXPECT_EQ(*got, c.posix) << c.drive;
        } else {
            EXPECT_FALSE(got.has_value()) << c.drive;
        }
    }
}

TEST(DrivePath, PosixToDrive) {
    EXPECT_EQ(driveFromPosix("/srv/ftp/x.txt"), "C:\\srv\\ftp\\x.txt");
    EXPECT_EQ(driveFromPosix("/"), "C:\\");
    EXPECT_EQ(driveFromPosix("/tmp/dir/"), "C:\\tmp\\dir\\");
    // Round trip of a typical path.
    EXPECT_EQ(*posixFromDrive(driveFromPosix("/srv/a b/c")), "/srv/a b/c");
}

TEST(DrivePath, OpenRegularRefusesWhatIsNotAFile) {
    testsupport::TempDir dir;
    dir.write("f.txt", "abc");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::string d = driveFromPosix(dir.path());
    File f;
    FileInfo info;
    // A FIFO without a writer would block a plain open; here it is refused at once.
    EXPECT_EQ(openRegular(d + "\\fifo", OpenMode::Read, f, info), EINVAL);
    EXPECT_EQ(openRegular(d + "\\fifo", OpenMode::Write, f, info), ENXIO);
    EXPECT_EQ(openRegular(d, OpenMode::Read, f, info), EISDIR);
    // A device file is refused like a FIFO, since only regular files are opened.
    EXPECT_EQ(openRegular("C:\\dev\\null", OpenMode::Read, f, info), EINVAL);
    EXPECT_EQ(openRegular("D:\\x", OpenMode::Read, f, info), ENOENT);
    // After each refusal f stays closed.
    EXPECT_FALSE(f.isOpen());

    ASSERT_EQ(openRegular(d + "\\f.txt", OpenMode::Read, f, info), 0);
    EXPECT_EQ(info.size, 3);
    char buf[8];
    // Seeks to offset 1 of the 3-byte file, so an 8-byte read returns the last 2 bytes.
    EXPECT_EQ(f.seek(1), 0);
    EXPECT_EQ(f.read(buf, sizeof buf), 2);
    EXPECT_EQ(openRegular(d + "\\f.txt", OpenMode::CreateNew, f, info), EEXIST);
}

TEST(DrivePath, FileOperations) {
    testsupport::TempDir dir;
    std::string d = driveFromPosix(dir.path());
    dir.write("a", "1");
    dir.write("b", "2");
    // An existing target is refused, and its content stays "2".
    EXPECT_EQ(renameNoReplace(d + "\\a", d + "\\b"), EEXIST);
    EXPECT_EQ(dir.read("b"), "2");
    EXPECT_EQ(renameNoReplace(d + "\\a", d + "\\c"), 0);
    EXPECT_EQ(dir.read("c"), "1");
    EXPECT_EQ(makeDirectory(d + "\\sub"), 0);
    EXPECT_EQ(makeDirectory(d + "\\sub"), EEXIST);
    // makeDirectory creates one level only, so a missing parent gives ENOENT.
    EXPECT_EQ(makeDirectory(d + "\\no\\deeper"), ENOENT);
    FileInfo info;
    EXPECT_EQ(statPath(d + "\\sub", info), 0);
    EXPECT_EQ(info.kind, EntryKind::Directory);
    EXPECT_EQ(removeFile(d + "\\c"), 0);
    EXPECT_EQ(statPath(d + "\\c", info), ENOENT);
    EXPECT_EQ(removeDirectory(d + "\\sub"), 0);
}

TEST(DrivePath, DirSearchListsEveryEntryWithItsKind) {
    testsupport::TempDir dir;
    dir.write("f", "12345");
    dir.write("sub/x", "");
    ASSERT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
    DirSearch s;
    ASSERT_EQ(s.open(driveFromPosix(dir.path())), 0);
    std::set<std::string> names;
    DirSearch::Entry e;
    while (s.next(e)) {
        names.insert(e.name);
        // infoOk holds for every entry, including the dangling link, which reports as Other.
        EXPECT_TRUE(e.infoOk) << e.name;
        if (e.name == "f") {
            EXPECT_EQ(e.info.kind, EntryKind::Regular);
            EXPECT_EQ(e.info.size, 5);
        }
        if (e.name == "sub") {
            EXPECT_EQ(e.info.kind, EntryKind::Directory);
        }
        if (e.name == "dangling") {
            EXPECT_EQ(e.info.kind, EntryKind::Other);
        }
    }
    EXPECT_EQ(s.error(), 0);
    // The listing includes "." and "..".
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "f", "sub", "dangling"}));
    EXPECT_EQ(s.open("C:\\does\\not\\exist"), ENOENT);
}
