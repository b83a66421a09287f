/*
 * Runs notify::ProgramLauncher once for each reaping mode, Pidfd and Poll. It checks the cap of
 * kMaxRunning children and that every ended child is reaped rather than left a zombie. It also
 * checks that programs which cannot start are refused without a log line.
 */
#include "notify/ProgramLauncher.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "NotifyTestSupport.h"

namespace {

using notify::ProgramLauncher;
using notifytest::isOurZombie;
using notifytest::pumpUntilReaped;

class ProgramLauncherTest : public ::testing::TestWithParam<ProgramLauncher::Reaping> {
protected:
    platform::EventLoop loop;
    std::vector<std::string> rawLines;
    // rawLines is declared before launcher, so the logging callback's target exists when the
    // launcher is built.
    ProgramLauncher launcher{loop, [this](const std::string& l) { rawLines.push_back(l); },
                             GetParam()};
};

TEST_P(ProgramLauncherTest, AtMostSixteenRunAndEveryChildIsReaped) {
    std::vector<pid_t> pids;
    for (size_t i = 0; i < ProgramLauncher::kMaxRunning; ++i) {
        pid_t pid = launcher.start("sleep", {"1000"});
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    // One start past the cap returns -1 and writes exactly one raw line naming the program.
    EXPECT_EQ(launcher.start("sleep", {"1000"}), -1);
    ASSERT_EQ(rawLines.size(), 1u);
    EXPECT_NE(rawLines[0].find("sleep"), std::string::npos);
    EXPECT_EQ(launcher.runningCount(), ProgramLauncher::kMaxRunning);

    for (pid_t pid : pids)
        kill(pid, SIGKILL);
    ASSERT_TRUE(pumpUntilReaped(loop, launcher));
    for (pid_t pid : pids)
        EXPECT_FALSE(isOurZombie(pid)) << pid;

    // Room again once they have ended; a program that ends at once is reaped too.
    pid_t quick = launcher.start("true", {});
    ASSERT_GT(quick, 0);
    ASSERT_TRUE(pumpUntilReaped(loop, launcher));
    EXPECT_FALSE(isOurZombie(quick));
    // A normal start and exit adds no log line; only the refused start was logged.
    EXPECT_EQ(rawLines.size(), 1u);
}

TEST_P(ProgramLauncherTest, ProgramThatCannotStartIsSkippedSilently) {
    testsupport::TempDir dir;
    dir.write("not-executable", "data");
    // A missing path, a non-executable file, a directory and an unknown bare name all return -1.
    for (std::string program : {dir.file("missing"), dir.file("not-executable"), dir.path(),
                                std::string("no-such-tool-x9")})
        EXPECT_EQ(launcher.start(program, {"a"}), -1) << program;
    EXPECT_EQ(launcher.runningCount(), 0u);
    EXPECT_TRUE(rawLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Reaping, ProgramLauncherTest,
                         ::testing::Values(ProgramLauncher::Reaping::Pidfd,
                                           ProgramLauncher::Reaping::Poll),
                         [](const auto& info) {
                             // Names each instance after its mode, so a failure shows which
                             // reaping path ran.
                             return info.param == ProgramLauncher::Reaping::Pidfd ? "Pidfd"
                                                                                  : "Poll";
                         });

}  // namespace
