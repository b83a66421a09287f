/*
 * Checks the notifier's pure text helpers. shrinkdir shortens directory names for popups, and
 * popupText maps an event to a title and text, or to nothing. eventArguments turns a stored
 * parameter template into one argv entry per word.
 */
#include "notify/NotifyText.h"

#include <gtest/gtest.h>

namespace {

using notify::PopupText;

TEST(Shrinkdir, ShortensLongDirectoriesToDrivePlusTail) {
    const std::string forty = "C:\\srv\\ftp\\public\\music\\albums\\2024\\jazz";  // 40 characters
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        std::string dir, expected;
    } cases[] = {
        {"", ""},
        {"C:\\srv\\ftp\\pub\\ab", "C:\\srv\\ftp\\pub\\ab"},              // 17: whole
        {"C:\\srv\\ftp\\pub\\abc", "C:\\...C:\\srv\\ftp\\pub\\abc"},     // 18: tail is all of it
        {"C:\\srv\\ftp\\pub\\abcd", "C:\\...C:\\srv\\ftp\\pub\\abcd"},   // 19
        {"C:\\srv\\ftp\\pub\\abcde", "C:\\...:\\srv\\ftp\\pub\\abcde"},  // 20
        {forty, "C:\\..." + forty.substr(21)},
        {"\\\\server\\share\\deep\\folder\\x", "\\\\server\\share\\...share\\deep\\folder\\x"},
        {"/home/bob/uploads/2024/", "\\...e/bob/uploads/2024/"},  // no drive part
    };
    for (const auto& c : cases)
        EXPECT_EQ(notify::shrinkdir(c.dir), c.expected) << c.dir;
}

// Event names match without case; the download title carries a trailing space.
TEST(PopupText, TitlesAndTextsPerEvent) {
    const std::string u = "User bob (10.0.0.5)";
    const std::string dir = "C:\\srv\\ftp\\public\\music\\albums\\2024\\jazz";
    // Popup texts put a carriage return before the shortened directory.
    const std::string shortDir = "\r" + notify::shrinkdir(dir);
    struct Case {
        std::string event;
        PopupText expected;
    } cases[] = {
        {"On login", {"User connected", u + " has connected."}},
        {"on LOGIN", {"User connected", u + " has connected."}},
        {"On disconnect", {"User disconnected", u + " has disconnected."}},
        {"On changedir", {"User changed directory", u + " has changed to " + shortDir}},
        {"On download", {"File downloaded ", u + " has downloaded " + shortDir}},
        {"On upload", {"File uploaded", u + " has uploaded " + shortDir}},
        {"On delete", {"File deleted", u + " has deleted " + shortDir}},
        {"on download fail", {"Download refused", u + " was refused " + shortDir}},
    };
    for (const auto& c : cases) {
        // Session events take an empty path here, while the others get the 40-character directory.
        std::string path = c.event.find("login") != std::string::npos ||
                                   c.event.find("disconnect") != std::string::npos
                               ? ""
                               : dir;
        auto text = notify::popupText(c.event, "bob", "10.0.0.5", path);
        ASSERT_TRUE(text) << c.event;
        EXPECT_EQ(*text, c.expected) << c.event;
    }
    // An event with no popup text, such as On rename, gives an empty optional.
    EXPECT_FALSE(notify::popupText("On rename", "bob", "10.0.0.5", dir));
}

TEST(ParameterTemplate, SplitsIntoArgumentsThenFillsPlaceholdersInOnePass) {
    using V = std::vector<std::string>;
    struct Case {
        std::string event, tmpl, user, path;
        V expected;
    } cases[] = {
        {"On upload", "%USER% %file% %Ip%", "bob", "/in/a.txt", V{"bob", "/in/a.txt", "10.0.0.5"}},
        {"On upload", "  -u=%user%\t\t--at %IP%:21  ", "bob", "",
         V{"-u=bob", "--at", "10.0.0.5:21"}},
        // Values with blanks, quotes or placeholders stay one argument and are not searched again.
        {"On upload", "%user% %file%", "a b", "/in/%ip% \"x\".txt", V{"a b", "/in/%ip% \"x\".txt"}},
        {"On upload", "%file%%user%%%ip%", "%file%", "%user%", V{"%user%%file%%10.0.0.5"}},
        // Quotes group and are dropped; backslashes stay.
        {"On download", "\"C:\\My Files\\%file%\" \"\" x", "bob", "a",
         V{"C:\\My Files\\a", "", "x"}},
        {"On download", "", "bob", "a", V{}},
        // Session events have no path: "%file%" stays as written.
        {"On login", "%user% %ip% %file%", "bob", "", V{"bob", "10.0.0.5", "%file%"}},
        {"On disconnect", "%user% %ip% %FILE%", "bob", "", V{"bob", "10.0.0.5", "%FILE%"}},
    };
    // The template is split on blanks and tabs before filling, and placeholders are replaced in
    // one left-to-right pass, so substituted values are not searched again. For
    // "%file%%user%%%ip%" with user "%file%" and path "%user%", the result is %user%, then %file%,
    // then a lone %, then the address.
    for (const auto& c : cases)
        EXPECT_EQ(notify::eventArguments(c.event, c.tmpl, c.user, "10.0.0.5", c.path), c.expected)
            << c.event << " / " << c.tmpl;
}

}  // namespace
