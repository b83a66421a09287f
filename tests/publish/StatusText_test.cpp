// The uptime texts over fixed times: day boundaries, and past the 49.7 days at which a 32-bit
// millisecond counter would wrap.
#include "publish/StatusText.h"

#include <gtest/gtest.h>

namespace {

TEST(UptimeText, WholeSecondsWithoutWrap) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0D 0H 0M 0S"},
        {-5, "0D 0H 0M 0S"},
        {999, "0D 0H 0M 0S"},
        {86399999, "0D 23H 59M 59S"},
        {86400000, "1D 0H 0M 0S"},
        {(86400 + 3600 + 61) * 1000LL, "1D 1H 1M 1S"},
        {4294967296LL, "49D 17H 2M 47S"},  // 2^32 ms
        {50LL * 86400 * 1000, "50D 0H 0M 0S"},
        {1000LL * 86400 * 1000, "1000D 0H 0M 0S"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(publish::uptimeText(ms), text) << ms;
}

TEST(UptimeText, MachineUptimeIsRead) {
    const int64_t first = publish::osUptimeMs();
    EXPECT_GT(first, 0);
    EXPECT_GE(publish::osUptimeMs(), first);
}

}  // namespace
