// Cost of one permission check against users.dat files of growing size, reading the files at
// every call and with the change-aware cache; plus loading the account table at start.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "accounts/AccountTable.h"
#include "accounts/PermissionCheck.h"

namespace {

// A data directory with `count` accounts of typical size (about 40 keys each) and a few groups.
class Fixture {
public:
    explicit Fixture(int count) {
        std::string tmpl = std::filesystem::temp_directory_path() / "tarnby-bench-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir_ = tmpl;
        std::ofstream users(dir_ + "/users.dat", std::ios::binary);
        for (int i = 0; i < count; ++i) {
            std::string n = std::to_string(i);
            users << "[user" << n << "]\r\npassword=pw" << n << "\r\nenable=Yes\r\n"
                  << "homedir=C:\\srv\\ftp\\user" << n << "\r\nhomedirperm=RWDAMLSK\r\n"
                  << "group=group" << i % 10 << "\r\nrealname=User " << n << "\r\nemail=user" << n
                  << "@example.org\r\nicon=3\r\niconsel=0\r\n"
                  << "spy=0\r\nfullsvr=0\r\nmaxusers=1\r\nmaxusersnum=2\r\nmaxuservalue=2\r\n"
                  << "PSWD=1\r\nWHO=0\r\nKICK=0\r\nTimeout=1\r\nTimeoutsecs=600\r\n"
                  << "dirnum=3\r\n";
            for (int d = 0; d < 3; ++d) {
                users << "dir" << d << "=C:\\data\\" << n << "\\d" << d << "\r\nperm" << d
                      << "=R-----S-\r\n";
            }
            users << "freefiles=1\r\nfree0=readme.txt\r\nbannedfiles=0\r\nRatio=0\r\n"
                  << "ratio_type=0\r\nratio_upload=1\r\nratio_download=1\r\nQuota=0\r\n"
                  << "Quota_current=0\r\nQuota_max=0\r\ntotaldown=0\r\nUsersIP=0\r\n"
                  << "allow=1\r\nblock=0\r\n";
        }
        std::ofstream groups(dir_ + "/groups.dat", std::ios::binary);
        for (int g = 0; g < 10; ++g) {
            groups << "[group" << g << "]\r\ndate=2024-01-01\r\ndirnum=2\r\n"
                   << "dir0=C:\\pub\\private\r\nperm0=--------\r\n"
                   << "dir1=C:\\pub\r\nperm1=R-----S-\r\n";
        }
        users.close();
        groups.close();
        // Freshly written files are re-read until their stamp has aged; start from a steady
        // cache.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ~Fixture() { std::filesystem::remove_all(dir_); }
    accounts::AccountFiles files() const { return accounts::AccountFiles::inDirectory(dir_); }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// The account in the middle of the file, asking for a path only its group grants: home, every
// account entry and two group entries are consulted.
void checkGroupPath(benchmark::State& state, bool cache) {
    Fixture fx(static_cast<int>(state.range(0)));
    accounts::PermissionChecker checker(fx.files(), cache);
    std::string account = "user" + std::to_string(state.range(0) / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(checker.checkPermission(account, "C:\\pub\\file.zip", "get"));
    }
}

void BM_CheckPermissionUncached(benchmark::State& state) {
    checkGroupPath(state, false);
}
void BM_CheckPermissionCached(benchmark::State& state) {
    checkGroupPath(state, true);
}

void BM_LoadAccountTable(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    accounts::AccountTable table;
    for (auto _ : state) {
        table.load(fx.files().users);
        benchmark::DoNotOptimize(table.size());
    }
}

BENCHMARK(BM_CheckPermissionUncached)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckPermissionCached)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAccountTable)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
