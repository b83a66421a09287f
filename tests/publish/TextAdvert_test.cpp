// The text advertising file: the word rules over fixed values, the file-name rules, the
// whole-file replacement seen by a reader, failures reported once per run, and the script.
#include "publish/TextAdvert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/TempDir.h"

namespace {

using publish::StatusValues;
using Lines = std::vector<std::string>;

// Reads the whole file as bytes. A missing or unreadable file gives an empty string, which the
// reader test counts as torn.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Values with known text forms. serverUptimeMs is 1D 1H 1M 1S, osUptimeMs is 50D 0H 0M 0S, and
// maxUsers 0 shows as "unlimited". The "every_variable" case shows %uptime% takes osUptimeMs and
// %tnbyuptime% takes serverUptimeMs.
StatusValues fixedValues() {
    StatusValues v;
    v.online = true;
    v.serverUptimeMs = (86400 + 3600 + 61) * 1000LL;
    v.host = "ftp.example.org";
    v.port = "2121";
    v.sessions = 3;
    v.maxUsers = 0;
    v.osUptimeMs = 50LL * 86400 * 1000;  // past the 32-bit millisecond wrap
    v.time = "13:05:09";
    return v;
}

// name becomes the suffix of the generated test's name.
struct LinesCase {
    const char* name;
    Lines templ;
    Lines out;
};

class TextAdLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(TextAdLines, FollowTheWordRules) {
    EXPECT_EQ(publish::textAdLines(GetParam().templ, fixedValues()), GetParam().out);
}

// Each case name states one rule. Every non-empty template ends in an extra empty line, while an
// empty template gives nothing. A variable only counts when it is a whole word, in any case.
// "Users:" and 3 are joined as "Users:3". A second template line begins with a space.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAdLines,
    ::testing::Values(
        LinesCase{"words_and_variables",
                  {"Users: %usersonline% now", "%status%"},
                  {"Users:3 now ", "online", ""}},
        LinesCase{"any_case_whole_words_only", {"%Status% x%status%"}, {"online x%status% ", ""}},
        LinesCase{"doubled_spaces_dropped", {"%port%  %port%"}, {"21212121", ""}},
        LinesCase{"later_line_starts_with_space",
                  {"%address%", "port %port%"},
                  {"ftp.example.org", " port 2121", ""}},
        LinesCase{"joined_variables_are_one_word", {"%time%%port%"}, {"%time%%port%", ""}},
        LinesCase{"every_variable",
                  {"%address% %port% %status% %usersonline% %maxusers% %uptime% %tnbyuptime% "
                   "%time%"},
                  {"ftp.example.org2121online3unlimited50D 0H 0M 0S1D 1H 1M 1S13:05:09", ""}},
        LinesCase{"empty_template_line_keeps_its_place", {"", "%port%"}, {"2121", ""}},
        LinesCase{"nothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextAdContent, DefaultTemplateOfflineServer) {
    StatusValues v;  // offline, no sessions, no limit
    v.maxUsers = 0;
    const Lines templ{"%status%", "%usersonline%", "%maxusers%", "%tnbyuptime%"};
    // textAdContent ends each line, including the trailing empty one, with CRLF, hence the doubled
    // CRLF at the end.
    EXPECT_EQ(publish::textAdContent(publish::textAdLines(templ, v)),
              "offline\r\n0\r\nunlimited\r\n0D 0H 0M 0S\r\n\r\n");
    v.maxUsers = 10;
    EXPECT_EQ(publish::textAdLines({"%maxusers%"}, v), (Lines{"10", ""}));
}

TEST(TextAdFile, NameRules) {
    testsupport::TempDir dir;
    // An empty name, a folder that does not exist and a bare name with no folder are all refused.
    // A file in an existing folder yields no problem.
    EXPECT_EQ(publish::textAdFileProblem(""), std::string(publish::kTextAdBlank));
    EXPECT_EQ(publish::textAdFileProblem(dir.file("missing/ad.txt")),
              std::string(publish::kTextAdNoFolder));
    EXPECT_EQ(publish::textAdFileProblem("ad.txt"), std::string(publish::kTextAdNoFolder));
    EXPECT_EQ(publish::textAdFileProblem(dir.file("ad.txt")), std::nullopt);

    // ".txt" is added only when the last path part has no extension. A dot in a folder name does
    // not count, and neither does a leading dot as in ".profile".
    const std::pair<const char*, const char*> names[] = {
        {"/srv/report.txt", "/srv/report.txt"}, {"/srv/report", "/srv/report.txt"},
        {"/srv/stats.dat", "/srv/stats.dat"},   {"/srv/a.b/report", "/srv/a.b/report.txt"},
        {"/srv/.profile", "/srv/.profile.txt"},
    };
    for (const auto& [chosen, stored] : names)
        EXPECT_EQ(publish::withTxtExtension(chosen), stored) << chosen;
}

TEST(TextAdFile, ReaderNeverSeesAPartialFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ad.txt");
    // Two sizes, so a reader that catches a write halfway sees neither whole text.
    const std::string a(3000, 'a'), b(5000, 'b');
    ASSERT_EQ(publish::replaceFile(path, a), std::nullopt);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = readFile(path);
            if (seen != a && seen != b)
                ++torn;
            ++reads;
        }
    });
    // Even passes write b and odd passes write a. The last pass, 999, writes a, which is what the
    // final read checks.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(publish::replaceFile(path, i % 2 ? a : b), std::nullopt);
    done = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(readFile(path), a);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TextAdvertiser, FailuresAreReportedOncePerRun) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ad.txt");
    publish::TextAdvertiser writer;
    std::vector<std::string> reports;
    writer.OnReport = [&](const std::string& text) { reports.push_back(text); };
    using Tick = publish::TextAdvertiser::Tick;
    const Lines templ{"%status%"};

    EXPECT_EQ(writer.tick(path, templ, fixedValues()), Tick::Written);
    EXPECT_EQ(readFile(path), "online\r\n\r\n");

    // A folder where the file should be: every write fails, as it would without rights.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // A folder at the file's path makes every write fail. Three failures in one run must give only
    // one report, and that report must name the path.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(writer.tick(path, templ, fixedValues()), Tick::Failed);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(path), std::string::npos);

    ASSERT_EQ(::rmdir(path.c_str()), 0);
    // One successful write ends the failing run.
    EXPECT_EQ(writer.tick(path, templ, fixedValues()), Tick::Written);
    EXPECT_FALSE(writer.failing());

    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    // This is a new failing run, so it is reported again.
    EXPECT_EQ(writer.tick(path, templ, fixedValues()), Tick::Failed);
    EXPECT_EQ(reports.size(), 2u);

    // The folder gone: the timer stops, nothing is reported here.
    EXPECT_EQ(writer.tick(dir.file("gone/ad.txt"), templ, fixedValues()), Tick::Stop);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(SamurizeScript, InstalledIntoTheScriptsFolder) {
    testsupport::TempDir dir;
    const publish::ScriptResult missing = publish::installSamurizeScript(dir.path());
    // Without a scripts folder the install fails, and the text names the file it meant to write.
    EXPECT_FALSE(missing.ok);  // no "scripts" folder
    EXPECT_NE(missing.text.find("scripts/TNBY.vbs"), std::string::npos);

    dir.write("scripts/.keep", "");
    const publish::ScriptResult done = publish::installSamurizeScript(dir.path());
    ASSERT_TRUE(done.ok) << done.text;
    EXPECT_EQ(done.text, dir.file("scripts/TNBY.vbs"));
    const std::string script = readFile(done.text);
    // rfind at position 0 checks that the script starts with this header.
    EXPECT_EQ(script.rfind("' Tarnby FTP Server text advertising file\r\n'\r\n"
                           "' This script assumes the Format text file is setup as:\r\n"
                           "' %status%\r\n' %usersonline%\r\n' %maxusers%\r\n' %tnbyuptime%\r\n"
                           "'\r\n\r\nText_Advertising_File = \"c:\\dir.txt\"\r\n",
                           0),
              0u);
    for (const char* function : {"Status", "Users_online", "Max_users", "Tnby_uptime"})
        EXPECT_NE(script.find(std::string("Function ") + function + "()"), std::string::npos);
    EXPECT_NE(script.find("For i = 1 To 4"), std::string::npos);
}

}  // namespace
