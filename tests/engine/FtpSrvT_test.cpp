// The pure rules of the engine: command-line parsing, current directory and file paths.
#include <gtest/gtest.h>

#include "engine/FtpSrv.h"

using namespace engine;

namespace {

struct ParseCase {
    std::string line;
    LineCheck check;
    std::string keyword;
    std::string params;
};

TEST(ParseCommandLine, KeywordParamsTelnetBytesAndLimits) {
    const std::string p250(250, 'p');
    const ParseCase cases[] = {
        {"retr x", LineCheck::Ok, "RETR", "x"},
        {"CWD/pub", LineCheck::Ok, "CWD", "/pub"},
        {" \tNOOP  a b  ", LineCheck::Ok, "NOOP", "a b  "},
        {"X-FOO", LineCheck::Ok, "X", "-FOO"},
        {"", LineCheck::Ok, "", ""},
        {"  ", LineCheck::Ok, "", ""},
        {"-x", LineCheck::Ok, "", "-x"},
        {"NOOP a\xff\xff"
         "b",
         LineCheck::Ok, "NOOP",
         "a\xff"
         "b"},
        {"NO\xff\xf4OP x", LineCheck::Ok, "NOOP", "x"},
        {"NOOP x\xff", LineCheck::Ok, "NOOP", "x"},
        {"NOOP " + p250, LineCheck::Ok, "NOOP", p250},  // exactly 255 characters
        {"NOOP " + p250 + "q", LineCheck::TooLong, "", ""},
        // Telnet pairs are removed before the length is judged.
        {"NOOP " + p250 + "\xff\xf4", LineCheck::Ok, "NOOP", p250},
        {std::string("NOOP a\0b", 8), LineCheck::BadChar, "", ""},
        {"STOR \xe9t\xe9", LineCheck::Ok, "STOR", "\xe9t\xe9"},
    };
    for (const auto& c : cases) {
        TFtpString keyword = "junk", params = "junk";
        EXPECT_EQ(ParseCommandLine(c.line, keyword, params), c.check) << c.line;
        EXPECT_EQ(keyword.str(), c.keyword) << c.line;
        EXPECT_EQ(params.str(), c.params) << c.line;
    }
}

TEST(FtpString, CutsAt255ButRepliesAreUnbounded) {
    TFtpString s = std::string(300, 'a');
    EXPECT_EQ(s.size(), 255u);
    s += "more";
    EXPECT_EQ(s.size(), 255u);

    TFtpString reply = TFtpString::Unbounded();
    reply = std::string(1000, 'r');
    EXPECT_EQ(reply.size(), 1000u);
    TFtpString copy = reply;  // a copy keeps the reply's limit
    EXPECT_EQ(copy.size(), 1000u);
}

struct DirCase {
    std::string current;
    std::string argument;  // as a client sends it to CWD
    std::string expected;  // new directory, or "!" + error message
    bool allowUnc = false;
};

const char* const kDots = "!Cannot accept relative path using dot notation";

TEST(NormalisePath, OneSeparatorAndNoDotComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\a\\\\b\\.\\c\\.", "C:\\a\\b\\c\\"},
        {"C:/a//b/", "C:\\a\\b\\"},
        {"C:\\.", "C:\\"},
        {"C:\\.\\.\\", "C:\\"},
        {"\\\\\\srv\\\\share\\.", "\\\\srv\\share\\"},  // only the UNC prefix doubles
        {".\\x", "x"},
        {".", ""},
        {"", ""},
        // ".." and names that merely contain dots are left to the path rules.
        {"C:\\a\\..\\b", "C:\\a\\..\\b"},
        {"C:\\a.\\.b\\...\\..c", "C:\\a.\\.b\\...\\..c"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(NormalisePath(path), expected) << path;
}

TEST(SetCurrentDir, Rules) {
    const std::string longName(250, 'n');
    const std::string deep = "C:\\" + std::string(240, 'd') + "\\";
    const DirCase cases[] = {
        {"C:\\ftp\\", "/", "C:\\"},
        {"C:\\ftp\\", "D:", "D:\\"},
        {"C:\\ftp\\", "C:", "C:\\ftp\\"},
        // A drive after a leading separator is written from the root: that drive's root.
        {"C:\\ftp\\", "/C:", "C:\\"},
        {"C:\\ftp\\", "\\C:", "C:\\"},
        {"C:\\ftp\\", "/C:/", "C:\\"},
        {"C:\\ftp\\", "/D:", "D:\\"},
        {"C:\\", "/C:", "C:\\"},
        {"C:\\ftp\\", "/C:/ftp/pub", "C:\\ftp\\pub\\"},
        {"C:\\ftp\\", "\\C:\\ftp\\pub", "C:\\ftp\\pub\\"},
        {"C:\\ftp\\", "sub", "C:\\ftp\\sub\\"},
        {"C:\\ftp\\", "pub/", "C:\\ftp\\pub\\"},
        {"C:\\ftp\\", "  sub  ", "C:\\ftp\\sub\\"},
        {"C:\\ftp\\", ".", "C:\\ftp\\"},
        {"C:\\ftp\\", "", "C:\\ftp\\"},
        {"C:\\ftp\\pub\\", "..", "C:\\ftp\\"},
        {"C:\\", "..", "C:\\"},
        {"c:\\ftp\\", "C:sub", "C:\\ftp\\sub\\"},  // drive letters compare without case here
        {"C:\\ftp\\", "D:\\home", "D:\\home\\"},
        {"C:\\ftp\\", "D:sub", "!Cannot accept path not relative to current directory"},
        {"C:\\ftp\\", "C:\\a:b", "!Invalid directory name syntax"},
        {"C:\\ftp\\", "//srv/share", "!Cannot accept UNC path"},
        {"C:\\ftp\\", "../x", kDots},
        {"C:\\ftp\\", "a/../b", kDots},
        {"C:\\ftp\\", "name./x", kDots},
        // ".." is only accepted alone.
        {"C:\\ftp\\", "a/..", kDots},
        {"C:\\ftp\\", "/ftp/..", kDots},
        {"C:\\ftp\\", "C:..", kDots},
        {"C:\\ftp\\", "C:\\..", kDots},
        {"C:\\ftp\\", longName + "/" + longName, "!Path too long"},
        {"\\\\srv\\share\\", "dir", "\\\\srv\\share\\dir\\", true},
        {"\\\\srv\\share\\dir\\", "..", "\\\\srv\\share\\", true},
        {"\\\\srv\\share\\", "..", "\\\\srv\\share\\", true},
        {"C:\\ftp\\", "//srv/share/..", kDots, true},
        // Doubled separators and "." components vanish: the directory a hook judges is the one
        // the file system opens.
        {"C:\\ftp\\", "pub//private", "C:\\ftp\\pub\\private\\"},
        {"C:\\ftp\\", "pub\\\\private\\\\", "C:\\ftp\\pub\\private\\"},
        {"C:\\ftp\\", "/C:/ftp//pub/", "C:\\ftp\\pub\\"},
        {"C:\\ftp\\", "C://ftp", "C:\\ftp\\"},
        {"C:\\ftp\\", "pub/.", "C:\\ftp\\pub\\"},
        {"C:\\ftp\\", "\\C:\\ftp\\pub\\.", "C:\\ftp\\pub\\"},
        {"C:\\ftp\\", "/.", "C:\\"},
        {"C:\\ftp\\", "C:.", "C:\\ftp\\"},
        // A "." followed by a separator stays refused.
        {"C:\\ftp\\", "./pub", kDots},
        {"C:\\ftp\\", "pub/./private", kDots},
        {"C:\\ftp\\", "./.", kDots},
        // The length is judged on the normalised directory.
        {deep, "x" + std::string(20, '/'), deep + "x\\"},
        {deep, std::string(12, 'x') + "/", "!Path too long"},
        {"C:\\ftp\\", "//srv/share//dir/.", "\\\\srv\\share\\dir\\", true},
        {"\\\\srv\\share\\", "a//b/.", "\\\\srv\\share\\a\\b\\", true},
    };
    for (const auto& c : cases) {
        const std::string arg = Trim(SlashesToBackslashes(c.argument));
        std::string got;
        try {
            got = SetCurrentDir(c.current, arg, c.allowUnc);
        } catch (const FtpServerException& e) {
            got = std::string("!") + e.what();
        }
        EXPECT_EQ(got, c.expected) << c.current << " + " << c.argument;
    }
}

struct FileCase {
    std::string argument;
    std::string expected;  // path, or "!" + error message
};

class ResolveFilePathTest : public ::testing::Test {
protected:
    std::string resolve(const std::string& argument) {
        try {
            return server.ResolveFilePath(client, client.CurrentDir, argument);
        } catch (const FtpServerException& e) {
            return std::string("!") + e.what();
        }
    }
    void SetUp() override { client.CurrentDir = "C:\\ftp\\"; }

    platform::EventLoop loop;
    TFtpServer server{loop};
    TFtpCtrlSocket client{loop};
};

TEST_F(ResolveFilePathTest, EngineRules) {
    const FileCase cases[] = {
        {"x.txt", "C:\\ftp\\x.txt"},
        {"sub/x.txt", "C:\\ftp\\sub\\x.txt"},
        {"/C:/tmp/x.txt", "C:\\tmp\\x.txt"},
        {"c:\\tmp\\x.txt", "C:\\tmp\\x.txt"},
        {"C:x.txt", "C:\\ftp\\x.txt"},
        {"/readme.txt", "C:\\readme.txt"},
        {"", "C:\\ftp\\"},
        {"d:x.txt", "!No current dir for 'D:'"},
        {"D:\\x.txt", "D:\\x.txt"},
        {"//srv/share/x", "!Cannot accept UNC path"},
        // Any ".." component leaves the path at the current directory.
        {"../x.txt", "C:\\ftp\\"},
        {"sub/..", "C:\\ftp\\"},
        {"C:..", "C:\\ftp\\"},
        {"/ftp/../etc/passwd", "C:\\ftp\\"},
        {"..", "C:\\ftp\\"},
        {"a..b", "C:\\ftp\\a..b"},
        {std::string(250, 'f'), "!Path too long"},
        // Normalised before anything judges the path, its length included.
        {"pub//private/x.txt", "C:\\ftp\\pub\\private\\x.txt"},
        {"pub\\\\private\\x.txt", "C:\\ftp\\pub\\private\\x.txt"},
        {"/C:/ftp//pub/./x.txt", "C:\\ftp\\pub\\x.txt"},
        {"./x.txt", "C:\\ftp\\x.txt"},
        {".", "C:\\ftp\\"},
        {"pub/.", "C:\\ftp\\pub\\"},
        {"././.", "C:\\ftp\\"},
        {"C:.", "C:\\ftp\\"},
        {std::string(200, 'f') + std::string(54, '/'), "C:\\ftp\\" + std::string(200, 'f') + "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(c.argument), c.expected) << c.argument;
}

TEST_F(ResolveFilePathTest, OwnerRuleAndItsResultAreGuarded) {
    server.OnBuildFilePath = ownerBuildFilePath;
    EXPECT_EQ(resolve("..\\x.txt"), "C:\\ftp\\");
    EXPECT_EQ(resolve("name./x"), "C:\\ftp\\");
    EXPECT_EQ(resolve("x.txt"), "C:\\ftp\\x.txt");
    // The owner's rule sees the argument as sent: a component ending in a dot still sends it to
    // the current directory; what the rule lets through is normalised.
    EXPECT_EQ(resolve("./x.txt"), "C:\\ftp\\");
    EXPECT_EQ(resolve("pub//x.txt"), "C:\\ftp\\pub\\x.txt");
    EXPECT_EQ(resolve("pub/."), "C:\\ftp\\pub\\");

    std::string handed;
    server.OnBuildFilePath = [&](TFtpServer&, TFtpCtrlSocket&, const TFtpString& dir,
                                 const TFtpString& name, TFtpString& result) {
        handed = dir + "|" + name;
        result = name == "C:\\evil" ? "C:\\ftp\\..\\etc"
                 : name == "odd"    ? "C:\\ftp\\\\a\\./b"
                                    : "\\\\srv\\share\\x";
    };
    EXPECT_EQ(resolve("/C:/evil"), "C:\\ftp\\");
    EXPECT_EQ(handed, "C:\\ftp\\|C:\\evil");  // slashes turned and the leading one dropped
    EXPECT_EQ(resolve("odd"), "C:\\ftp\\a\\b");
    EXPECT_EQ(resolve("unc"), "!Cannot accept UNC path");
}

TEST(FtpServerTable, PassiveRangeSetters) {
    platform::EventLoop loop;
    TFtpServer server(loop);
    EXPECT_THROW(server.SetPasvPortRangeStart(70000), std::out_of_range);
    EXPECT_THROW(server.SetPasvPortRangeSize(-1), std::out_of_range);
    server.SetPasvPortRangeStart(1024);
    server.SetPasvPortRangeSize(3);
    EXPECT_EQ(server.PasvPortInUse.size(), 3u);
    server.PasvPortInUse[2] = 1;
    EXPECT_THROW(server.SetPasvPortRangeStart(2000), FtpServerException);
    EXPECT_THROW(server.SetPasvPortRangeSize(2), FtpServerException);
    server.SetPasvPortRangeSize(5);  // growing keeps the marked port
    EXPECT_EQ(server.PasvPortInUse[2], 1);
    server.SetPasvPortRangeStart(1024);  // the same value changes nothing, marked or not
}

}  // namespace
