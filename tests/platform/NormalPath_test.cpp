#include "platform/NormalPath.h"

#include <gtest/gtest.h>

namespace {

// The quick test must agree with the normalising itself: a path it passes is compared as it
// stands, so one it misses would let an entry typed with "\\" or "." fail open again.
TEST(NormalPath, QuickTestAgreesWithNormalising) {
    const char* const paths[] = {
        "",           ".",          "..",           "C:",         "C:\\",           "C:\\a\\b",
        "C:\\a\\",    "C:\\a\\\\b", "C:/a",         "C:\\.",      "C:\\a\\.\\b",    "C:\\a\\.",
        ".\\a",       "a\\.",       "C:.",          "C:\\a.\\.b", "C:\\..\\x",      "C:\\...",
        "\\\\srv\\s", "\\\\\\srv",  "\\\\",         "\\",         "\\\\.\\x",       "\\.",
        "a\\\\",      "C:\\a\\\\",  "\\\\srv\\\\s", "x\\..\\.",   "C:\\a b\\ .\\c", "C:\\.a\\b.",
    };
    for (const char* path : paths) {
        const std::string normal = platform::normalisePath(path);
        EXPECT_EQ(platform::needsNormalising(path), normal != path) << path << " -> " << normal;
        EXPECT_FALSE(platform::needsNormalising(normal)) << normal;
    }
}

}  // namespace
