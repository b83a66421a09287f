// The chains that run the policy's parts on one engine hook: their order and what a failing
// handler does to the rest; and the order in which the parts see a session, through the real
// engine (the raw protocol log of whole sessions, line by line).
#include <stdexcept>

#include "policy/SessionHooks.h"
#include "support/SessionPolicyFixture.h"

namespace policytest {
namespace {

using Strings = std::vector<std::string>;

enum class Step { First, Second, Third };
using Chain = policy::HookChain<Step, Strings&>;

TEST(HookChain, RunsInStepOrderWhateverTheOrderOfAdding) {
    Chain chain(policy::OnFailure::Stop);
    chain.add(Step::Third, [](Strings& seen) { seen.push_back("third"); });
    chain.add(Step::First, [](Strings& seen) { seen.push_back("first"); });
    chain.add(Step::Second, [](Strings& seen) { seen.push_back("second"); });
    Strings seen;
    chain(seen);
    EXPECT_EQ(seen, (Strings{"first", "second", "third"}));
    EXPECT_THROW(chain.add(Step::Second, [](Strings&) {}), std::logic_error);
}

TEST(HookChain, AFailingHandlerStopsTheRestOrNot) {
    struct Case {
        policy::OnFailure onFailure;
        Strings ran;
    };
    const Case cases[] = {
        {policy::OnFailure::Stop, {"first"}},
        {policy::OnFailure::RunTheRest, {"first", "third"}},
    };
    for (const auto& k : cases) {
        Chain chain(k.onFailure);
        chain.add(Step::First, [](Strings& seen) { seen.push_back("first"); });
        chain.add(Step::Second, [](Strings&) { throw std::runtime_error("second failed"); });
        chain.add(Step::Third, [](Strings& seen) {
            seen.push_back("third");
            throw std::runtime_error("third failed");
        });
        Strings seen;
        try {
            chain(seen);
            ADD_FAILURE() << "no failure came out";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "second failed");  // the first failure
        }
        EXPECT_EQ(seen, k.ran);
    }
}

TEST_F(PolicyFixture, RawLogFollowsEachSessionInOrder) {
    {
        Client c = loggedIn();
        EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");
        c.command("QUIT");
        EXPECT_TRUE(c.expectClosed());
    }
    ASSERT_TRUE(waitForSessions(0));
    {
        // A line waiting for the next reply is in that reply when it is logged.
        Client c = connect();
        c.readReply();
        c.command("USER ghost");
        c.command("PASS pw");
        EXPECT_TRUE(c.expectClosed());
    }
    ASSERT_TRUE(waitForSessions(0));
    const Strings expected = {
        "[1] USER bob ",
        "[1] 331 Password required for bob.",
        "[1] PASS *** ",
        "[1] User 127.0.0.1 is logged in as bob",
        "[1] 230 User bob logged in.",
        "[1] NOOP  ",
        "[1] 200 Ok. Parameter was ''.",
        "[1] QUIT  ",
        "[1] 221 Goodbye.",
        "User bob (127.0.0.1) has disconnected",
        "[2] USER ghost ",
        "[2] 331 Password required for ghost.",
        "[2] PASS *** ",
        "[2] 530-Can't login: Home directory doesn't exist\\r\\n530 Login incorrect.",
    };
    EXPECT_EQ(messages(logs.raw()), expected);
}

}  // namespace
}  // namespace policytest
