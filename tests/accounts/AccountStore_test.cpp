// users.dat's owner: counters kept as pending changes and written at most once per interval,
// applied to the file as it is under the lock (so an edit made in between by another program
// stays), never bringing back a deleted account, and surviving a lock held elsewhere.
#include "accounts/AccountStore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "accounts/AccountFiles.h"
#include "platform/FileLock.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace {

using accounts::AccountStore;
using accounts::Counter;
using platform::IniFile;

class AccountStoreTest : public ::testing::Test {
protected:
    AccountStoreTest() {
        dir.write("users.dat", "[Bob]\r\npassword=pw\r\ntotaldown=5\r\nQuota_current=300\r\n");
    }
    accounts::AccountStoreOptions options(int64_t intervalMs) {
        accounts::AccountStoreOptions o;
        o.counterIntervalMs = intervalMs;
        o.clock = &clock;
        o.file.lockTimeoutMs = 200;
        o.counterLockTimeoutMs = 50;
        return o;
    }
    // Another program's edit, made the way every writer makes one.
    void editElsewhere(const std::string& key, const std::string& value) {
        ASSERT_TRUE(platform::updateIniFile(path(), [&](IniFile& ini) {
                        return ini.writeString("Bob", key, value);
                    }).written());
    }
    std::string onDisk(const std::string& key) {
        return IniFile(path()).readString("Bob", key, "<missing>");
    }
    std::string path() const { return dir.file("users.dat"); }

    testsupport::TempDir dir;
    testsupport::ManualClock clock{0, 1'000'000};
    int64_t& nowMs = clock.ms;
};

TEST_F(AccountStoreTest, CountersAreWrittenAtMostOncePerIntervalOnTopOfOtherEdits) {
    AccountStore store(path(), options(1000));
    store.addCounter("bob", Counter::TotalDown, 10);  // the first change goes out at once
    EXPECT_EQ(onDisk("totaldown"), "15");
    store.addCounter("BOB", Counter::TotalDown, 20);
    store.addCounter("bob", Counter::TotalUpload, 3);
    EXPECT_EQ(onDisk("totaldown"), "15");
    EXPECT_EQ(store.counter("Bob", Counter::TotalDown), 35);
    EXPECT_TRUE(store.hasPendingCounters());

    editElsewhere("password", "changed");
    editElsewhere("totaldown", "100");
    nowMs += 999;
    store.flushCounters(AccountStore::Flush::Due);
    EXPECT_EQ(onDisk("totalupload"), "<missing>");
    nowMs += 1;
    EXPECT_TRUE(store.flushCounters(AccountStore::Flush::Due));
    EXPECT_FALSE(store.hasPendingCounters());
    EXPECT_EQ(onDisk("totaldown"), "120");
    EXPECT_EQ(onDisk("totalupload"), "3");
    EXPECT_EQ(onDisk("password"), "changed");
}

// A run of quota changes, each never below 0, gives what the changes one by one would give.
TEST_F(AccountStoreTest, QuotaChangesKeepTheirFloorInOrder) {
    struct Case {
        const char* name;
        std::vector<int64_t> deltas;
        int64_t after;  // from 300
    };
    const Case cases[] = {
        {"down to 0, then up", {-500, 100}, 100},
        {"up, then down past 0", {100, -500}, 0},
        {"down, up, down", {-200, 50, -100}, 50},
        {"refund beyond, charge beyond", {-1000, 400, -1000, 250}, 250},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        editElsewhere("Quota_current", "300");
        AccountStore store(path(), options(60'000));
        // Keeps the changes below pending: the first change after a quiet interval is
        // written at once.
        store.addCounter("bob", Counter::QuotaCurrent, 0);
        for (int64_t d : k.deltas)
            store.addCounter("bob", Counter::QuotaCurrent, d);
        EXPECT_EQ(store.counter("bob", Counter::QuotaCurrent), k.after);
        store.flushCounters(AccountStore::Flush::Now);
        EXPECT_EQ(onDisk("Quota_current"), std::to_string(k.after));
    }
}

TEST_F(AccountStoreTest, CountersOfADeletedAccountAreDropped) {
    AccountStore store(path(), options(60'000));
    store.addCounter("bob", Counter::TotalDown, 1);
    store.addCounter("bob", Counter::TotalDown, 1);
    ASSERT_TRUE(platform::updateIniFile(path(), [](IniFile& ini) {
                    ini.eraseSection("Bob");
                    return true;
                }).written());
    EXPECT_TRUE(store.flushCounters(AccountStore::Flush::Now));
    EXPECT_FALSE(store.hasPendingCounters());
    EXPECT_FALSE(IniFile(path()).sectionExists("bob"));
    EXPECT_EQ(store.updateAccount("bob", [](IniFile&) { return true; }).outcome,
              AccountStore::AccountOutcome::NoSuchAccount);
    EXPECT_FALSE(IniFile(path()).sectionExists("bob"));
}

TEST_F(AccountStoreTest, AnAccountChangeCarriesThePendingCounters) {
    AccountStore store(path(), options(60'000));
    store.addCounter("bob", Counter::TotalDown, 1);
    store.addCounter("bob", Counter::TotalDown, 4);
    auto r = store.updateAccount("BOB", [](IniFile& ini) {
        return ini.writeString("Bob", accounts::key::kPassword, "new");
    });
    EXPECT_TRUE(r.done());
    EXPECT_FALSE(store.hasPendingCounters());
    EXPECT_EQ(onDisk("password"), "new");
    EXPECT_EQ(onDisk("totaldown"), "10");
    // What was written is what the store reads.
    EXPECT_EQ(store.get().readString("bob", "password", ""), "new");
}

TEST_F(AccountStoreTest, CountersWaitWhileAnotherProgramHoldsTheLock) {
    AccountStore store(path(), options(0));
    std::vector<std::string> errors;
    store.onError = [&](const std::string& e) { errors.push_back(e); };
    platform::FileLock held;
    ASSERT_TRUE(held.acquire(path(), 0));
    store.addCounter("bob", Counter::TotalDown, 1);
    store.addCounter("bob", Counter::TotalDown, 1);
    EXPECT_EQ(onDisk("totaldown"), "5");
    EXPECT_EQ(store.counter("bob", Counter::TotalDown), 7);
    EXPECT_EQ(errors.size(), 1u);  // once per run of failures
    auto r = store.updateAccount("bob", [](IniFile&) { return true; });
    EXPECT_EQ(r.outcome, AccountStore::AccountOutcome::Failed);
    held.release();
    // A failed try is not repeated at every transfer's end, only a second later (or at the
    // owner's end).
    EXPECT_FALSE(store.flushCounters(AccountStore::Flush::Now));
    nowMs += 1000;
    EXPECT_TRUE(store.flushCounters(AccountStore::Flush::Now));
    EXPECT_EQ(onDisk("totaldown"), "7");
    store.addCounter("bob", Counter::TotalDown, 1);
    EXPECT_EQ(onDisk("totaldown"), "8");
}

// Processes with a store each, counting at once and changing the password in between.
TEST_F(AccountStoreTest, StoresInSeveralProcessesLoseNothing) {
    constexpr int kProcesses = 3;
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            accounts::AccountStoreOptions o;
            o.counterIntervalMs = 0;
            AccountStore store(path(), o);
            bool ok = true;
            for (int i = 0; i < kEach; ++i) {
                store.addCounter("bob", Counter::TotalDown, 1);
                ok = ok && store
                               .updateAccount("bob",
                                              [&](IniFile& ini) {
                                                  return ini.writeInteger(
                                                      "Bob", "p" + std::to_string(p), i);
                                              })
                               .done();
            }
            ok = ok && !store.hasPendingCounters();
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(onDisk("totaldown"), std::to_string(5 + kProcesses * kEach));
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(onDisk("p" + std::to_string(p)), std::to_string(kEach - 1));
}

}  // namespace
