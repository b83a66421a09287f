#include "config/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using config::parseCommandLine;

TEST(CommandLine, OptionsAndWords) {
    const auto r = parseCommandLine(
        {"--headless", "--home", "/srv/tarnby", "--port=2121", "Multi", "windows", "version"});
    ASSERT_TRUE(r.ok()) << r.error;
    const auto& cl = r.commandLine;
    EXPECT_TRUE(cl.headless);
    EXPECT_FALSE(cl.help);
    EXPECT_EQ(cl.home, "/srv/tarnby");
    EXPECT_EQ(cl.port, 2121);
    EXPECT_TRUE(cl.multi());  // any letter case
    EXPECT_TRUE(cl.hasWord("windows"));
    EXPECT_TRUE(cl.hasWord("version"));
    EXPECT_FALSE(cl.hasWord("minimize"));
}

TEST(CommandLine, WordsOtherThanMultiCompareExactly) {
    const auto r = parseCommandLine({"Windows", "MINIMIZE", "mult"});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.commandLine.hasWord("windows"));
    EXPECT_FALSE(r.commandLine.hasWord("minimize"));
    EXPECT_FALSE(r.commandLine.multi());
    EXPECT_EQ(r.commandLine.words.size(), 3u);
}

TEST(CommandLine, EmptyAndHelp) {
    EXPECT_TRUE(parseCommandLine(std::vector<std::string>{}).ok());
    const char* argv[] = {"tarnby-ftp", "--help", "--", "--port"};
    const auto r = parseCommandLine(4, argv);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.commandLine.help);
    EXPECT_EQ(r.commandLine.words, std::vector<std::string>{"--port"});  // after "--"
    EXPECT_NE(config::usageText("tarnby-ftp").find("--home DIR"), std::string::npos);
}

TEST(CommandLine, BadArgumentsGiveAClearError) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--port"}, "--port"},       {{"--port", "0"}, "0"},  {{"--port", "65536"}, "65536"},
        {{"--port", "21x"}, "21x"},   {{"--port="}, "--port"}, {{"--port", "-5"}, "-5"},
        {{"--home"}, "--home"},       {{"--home="}, "--home"}, {{"--headless=yes"}, "--headless"},
        {{"--verbose"}, "--verbose"},
    };
    for (const Case& c : cases) {
        const auto r = parseCommandLine(c.args);
        EXPECT_FALSE(r.ok()) << c.args[0];
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}

}  // namespace
