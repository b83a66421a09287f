// Data files shared between processes: the locked read-change-write loses no update when
// several processes write at once, a writer that cannot get the lock gives up and says so, and
// the cached copy follows every change on disk, also one made within the file clock's tick, and
// from the next loop turn on.
#include "platform/DataFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/FileLock.h"
#include "support/TempDir.h"

namespace {

using platform::DataFile;
using platform::IniFile;
using platform::UpdateResult;
using testsupport::TempDir;

// A generous lock wait: these tests are about losing no update, and each write syncs to disk,
// which can take seconds on a busy machine.
UpdateResult increment(const std::string& path, const std::string& section) {
    platform::UpdateOptions patient;
    patient.lockTimeoutMs = 60000;
    return platform::updateIniFile(
        path,
        [&](IniFile& ini) {
            return ini.writeInteger(section, "n", ini.readInteger(section, "n", 0) + 1);
        },
        patient);
}

uint64_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Several processes add to the same file at once; every addition must be there afterwards.
TEST(DataFileTest, ConcurrentProcessesLoseNoUpdate) {
    TempDir dir;
    const std::string path = dir.file("users.dat");
    constexpr int kProcesses = 4;
    constexpr int kEach = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                // Both a shared counter and a section of each process's own.
                failures += !increment(path, "shared").written();
                failures += !increment(path, "p" + std::to_string(p)).written();
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("shared", "n", 0), kProcesses * kEach);
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(ini.readInteger("p" + std::to_string(p), "n", 0), kEach);
}

TEST(DataFileTest, WriterGivesUpWhenTheLockIsHeld) {
    TempDir dir;
    const std::string path = dir.file("bans.dat");
    dir.write("bans.dat", "[bans]\r\na=a\r\n");
    platform::FileLock held;
    ASSERT_TRUE(held.acquire(path, 0));
    platform::UpdateOptions quick;
    quick.lockTimeoutMs = 50;
    bool called = false;
    const auto start = std::chrono::steady_clock::now();
    UpdateResult r = platform::updateIniFile(
        path,
        [&](IniFile&) {
            called = true;
            return true;
        },
        quick);
    EXPECT_EQ(r.outcome, UpdateResult::Outcome::Busy);
    EXPECT_NE(r.error.find("bans.dat.lock"), std::string::npos) << r.error;
    EXPECT_FALSE(called);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(dir.read("bans.dat"), "[bans]\r\na=a\r\n");

    held.release();
    EXPECT_TRUE(increment(path, "bans").written());
    EXPECT_EQ(IniFile(path).readInteger("bans", "n", 0), 1);
}

TEST(DataFileTest, NothingToWriteLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = dir.file("ip.dat");
    dir.write("ip.dat", "[block]\r\n1.2.3.4=x\r\n");
    const uint64_t inode = inodeOf(path);
    UpdateResult r = platform::updateIniFile(path, [](IniFile&) { return false; });
    EXPECT_EQ(r.outcome, UpdateResult::Outcome::Unchanged);
    EXPECT_EQ(inodeOf(path), inode);
    // A lock file needs its directory.
    r = increment(dir.file("missing/x.dat"), "s");
    EXPECT_EQ(r.outcome, UpdateResult::Outcome::Failed);
    EXPECT_FALSE(r.error.empty());
}

// Rewrites the file in place, keeping its size: only the times can tell.
void rewriteInPlace(const std::string& path, const std::string& text) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

TEST(DataFileTest, CacheFollowsEveryChangeOnDisk) {
    TempDir dir;
    const std::string path = dir.file("users.dat");
    DataFile file(path);
    EXPECT_EQ(file.get().sections().size(), 0u);  // missing reads as empty

    dir.write("users.dat", "[a]\r\nx=1\r\n");
    EXPECT_EQ(file.get().readInteger("a", "x", 0), 1);
    const uint64_t seen = file.generation();
    // Same size, same inode, within the same tick of the file clock.
    rewriteInPlace(path, "[a]\r\nx=2\r\n");
    EXPECT_EQ(file.get().readInteger("a", "x", 0), 2);
    EXPECT_GT(file.generation(), seen);

    // Looking again at unchanged content is no change.
    const uint64_t now = file.generation();
    file.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    file.get();
    file.get();
    EXPECT_EQ(file.generation(), now);

    // An update's own write is what the cache holds afterwards, including what another
    // writer put there in between.
    dir.write("users.dat", "[a]\r\nx=2\r\n[b]\r\nx=7\r\n");
    ASSERT_TRUE(file.update([](IniFile& ini) { return ini.writeString("a", "x", "3"); }).written());
    EXPECT_EQ(file.get().readInteger("a", "x", 0), 3);
    EXPECT_EQ(file.get().readInteger("b", "x", 0), 7);
    EXPECT_EQ(IniFile(path).readInteger("a", "x", 0), 3);

    ::unlink(path.c_str());
    EXPECT_FALSE(file.get().sectionExists("a"));
}

// Within one loop turn the copy is looked at once (every event of the turn was ready before
// it began); the next turn, and every look outside a turn, sees what changed on disk.
TEST(DataFileTest, AnEditIsSeenFromTheNextLoopTurn) {
    TempDir dir;
    const std::string path = dir.file("users.dat");
    dir.write("users.dat", "[a]\r\nx=1\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a stamp old enough to trust
    DataFile file(path);
    platform::EventLoop loop;
    std::vector<int64_t> seen;
    const auto look = [&] { seen.push_back(file.get().readInteger("a", "x", 0)); };
    loop.defer([&] {
        look();
        dir.write("users.dat", "[a]\r\nx=22\r\n");
        look();
    });
    loop.runOnce(0);
    loop.defer(look);
    loop.runOnce(0);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 1, 22}));

    dir.write("users.dat", "[a]\r\nx=333\r\n");
    EXPECT_EQ(file.get().readInteger("a", "x", 0), 333);
}

TEST(DataFileTest, FileWatchSeesCreationChangeAndRemoval) {
    TempDir dir;
    const std::string path = dir.file("bans.dat");
    platform::FileWatch watch(path);
    watch.take();
    EXPECT_FALSE(watch.changed());
    dir.write("bans.dat", "[bans]\r\n");
    EXPECT_TRUE(watch.changed());
    rewriteInPlace(path, "[BANS]\r\n");  // at once, same size
    EXPECT_TRUE(watch.changed());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    watch.changed();  // the stamp has aged: trusted from here on
    EXPECT_FALSE(watch.changed());
    ::unlink(path.c_str());
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
}

}  // namespace
