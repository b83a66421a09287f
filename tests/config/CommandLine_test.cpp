/*
 * These tests cover parseCommandLine. It turns the arguments into a CommandLine of options,
 * program words and at most one user or ban administration command, or into an error string, and
 * ok() says which. Help in any of its forms wins over every other error, including missing
 * arguments. --port takes 1-65535, --bind takes an address, and options can be given as "--opt
 * value" or "--opt=value". Options for running the server are refused next to an administration
 * command. New user names and passwords are checked for text the server could not use.
 */
#include "config/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using config::AdminVerb;
using config::parseCommandLine;

// Each argument is put in brackets, so blanks and empty arguments show in failure messages. For
// example, {"a", ""} becomes "[a] [] ".
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args)
        out += "[" + a + "] ";
    return out;
}

TEST(CommandLine, OptionsAndWords) {
    const auto r = parseCommandLine({"--headless", "--home", "/srv/tarnby", "--port=2121", "--bind",
                                     "127.0.0.1", "Multi", "windows", "version"});
    ASSERT_TRUE(r.ok()) << r.error;
    const auto& cl = r.commandLine;
    EXPECT_TRUE(cl.headless);
    EXPECT_FALSE(cl.verbose);
    EXPECT_FALSE(cl.help);
    EXPECT_FALSE(cl.isAdmin());
    EXPECT_EQ(cl.home, "/srv/tarnby");
    EXPECT_EQ(cl.port, 2121);
    EXPECT_EQ(cl.bind, "127.0.0.1");
    EXPECT_TRUE(cl.multi());  // any letter case
    EXPECT_TRUE(cl.hasWord("windows"));
    EXPECT_TRUE(cl.hasWord("version"));
    EXPECT_FALSE(cl.hasWord("minimize"));

    const auto verbose = parseCommandLine({"--verbose", "--headless"});
    ASSERT_TRUE(verbose.ok()) << verbose.error;
    EXPECT_TRUE(verbose.commandLine.verbose);

    const auto bare = parseCommandLine(std::vector<std::string>{});
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare.commandLine.home);
    EXPECT_FALSE(bare.commandLine.port);
    EXPECT_TRUE(bare.commandLine.words.empty());
}

TEST(CommandLine, HelpInEveryForm) {
    const std::vector<std::vector<std::string>> forms = {
        {"-h"},
        {"--help"},
        {"help"},
        {"--home", "/d", "help"},
        {"frob", "--help"},         // help wins over what it would refuse
        {"user", "add", "--help"},  // before the missing arguments are noticed
        {"ban", "list", "-h", "--port", "x"},
    };
    for (const auto& args : forms) {
        const auto r = parseCommandLine(args);
        EXPECT_TRUE(r.ok()) << joined(args) << r.error;
        EXPECT_TRUE(r.commandLine.help) << joined(args);
    }
    // This overload takes argc and argv as main receives them.
    const char* argv[] = {"tarnby-ftp", "--help"};
    EXPECT_TRUE(parseCommandLine(2, argv).commandLine.help);
    // The usage text must mention every option and every administration form listed here.
    const std::string usage = config::usageText("tarnby-ftp");
    for (const char* text : {"--home DIR", "--bind ADDR", "user add NAME --password P --dir PATH",
                             "--create-dir", "--allow-blank-password", "--format tsv"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

// Everything that is neither an option nor one of the program's words is refused before
// anything starts.
TEST(CommandLine, RefusedArgumentsSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // "--" ends the options, so a "--port" after it is a word and is refused as an unknown
    // command. "--port=" yields an empty value, so its message holds two blanks. A repeated option
    // is refused even when the two uses take different forms. Errors are matched with find, so the
    // real message may carry more text around them.
    const Case cases[] = {
        {{"frob"}, "unknown command: frob"},
        {{"--home", "/d", "users", "list"}, "unknown command: users"},
        {{"Windows"}, "unknown command: Windows"},  // only "multi" ignores letter case
        {{"multi", "MINIMIZE"}, "unknown command: MINIMIZE"},
        {{"--", "--port"}, "unknown command: --port"},
        {{"--port"}, "option --port needs a value"},
        {{"--port", "0"}, "invalid port for --port: 0 (1-65535)"},
        {{"--port", "65536"}, "invalid port for --port: 65536 (1-65535)"},
        {{"--port", "21x"}, "invalid port for --port: 21x (1-65535)"},
        {{"--port="}, "invalid port for --port:  (1-65535)"},
        {{"--port", "-5"}, "invalid port for --port: -5 (1-65535)"},
        {{"--bind", "1.2.3"}, "invalid address for --bind: 1.2.3"},
        {{"--home"}, "option --home needs a value"},
        {{"--home="}, "option --home needs a directory"},
        {{"--home=", "user", "list"}, "option --home needs a directory"},
        {{"--headless=yes"}, "option --headless takes no value"},
        {{"--verbose=yes"}, "option --verbose takes no value"},
        {{"--home", "a", "--home=b"}, "option --home is given more than once"},
        {{"--verbos"}, "unknown option --verbos"},
        {{"-x"}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        const auto r = parseCommandLine(c.args);
        EXPECT_FALSE(r.ok()) << joined(c.args);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << joined(c.args) << " -> " << r.error;
    }
}

// Options after NAME may come in any order. --perm is upper-cased, so "rw-aml--" traces to
// "RW-AML--". --home is accepted after the administration words. A name that is itself a command
// word, such as "user" or "list", is taken as a name.
TEST(CommandLine, AdministrationCommands) {
    auto r = parseCommandLine({"--home", "/d", "user", "add", "alice", "--password", "pw",
                               "--dir=/srv/a", "--perm", "rw-aml--", "--group", "staff",
                               "--create-dir", "--allow-blank-password"});
    ASSERT_TRUE(r.ok()) << r.error;
    const config::AdminCommand& a = r.commandLine.admin;
    EXPECT_EQ(a.verb, AdminVerb::UserAdd);
    EXPECT_EQ(a.title(), "user add");
    EXPECT_EQ(r.commandLine.home, "/d");
    EXPECT_EQ(a.name, "alice");
    EXPECT_EQ(a.password, "pw");
    EXPECT_EQ(a.dir, "/srv/a");
    EXPECT_EQ(a.perm, "RW-AML--");
    EXPECT_EQ(a.group, "staff");
    EXPECT_TRUE(a.createDir);
    EXPECT_TRUE(a.allowBlankPassword);

    // --home anywhere; names that are also command words are names.
    r = parseCommandLine({"ban", "add", "user", "--home", "/d"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.commandLine.admin.verb, AdminVerb::BanAdd);
    EXPECT_EQ(r.commandLine.admin.name, "user");
    EXPECT_EQ(r.commandLine.home, "/d");

    // "--" lets the password that follows begin with a dash.
    r = parseCommandLine({"user", "passwd", "list", "--", "-secret"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.commandLine.admin.verb, AdminVerb::UserPasswd);
    EXPECT_EQ(r.commandLine.admin.name, "list");
    EXPECT_EQ(r.commandLine.admin.password, "-secret");

    r = parseCommandLine({"user", "list", "--format", "tsv"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.commandLine.admin.format, config::ListFormat::Tsv);
    // With no --format, a list command gets the table format.
    r = parseCommandLine({"ban", "list"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.commandLine.admin.format, config::ListFormat::Table);

    // Left to the command, which refuses them with status 1: blank name, blank password.
    EXPECT_TRUE(parseCommandLine({"user", "add", "", "--password", "p", "--dir", "/d"}).ok());
    EXPECT_TRUE(parseCommandLine({"user", "add", "a", "--password=", "--dir", "/d"}).ok());
    EXPECT_TRUE(parseCommandLine({"user", "passwd", "a", "  "}).ok());
}

TEST(CommandLine, RefusedAdministrationSaysWhy) {
    const std::string longName(251, 'n');
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Every error names the command it belongs to. Arguments beyond the ones expected are refused,
    // including words such as "multi" and a second command. Server options are refused whether
    // they come before or after the command. Both "RWX" and "WRDAMLSK" are refused as --perm
    // values.
    const Case cases[] = {
        {{"user"}, "user: missing command"},
        {{"ban", "frob"}, "unknown command: ban frob"},
        {{"user", "add"}, "user add: NAME is required"},
        {{"user", "add", "a", "--password", "x"}, "user add: --dir is required"},
        {{"user", "add", "a", "--password", "x", "--dir", "/d", "b"},
         "user add: unexpected argument b"},
        {{"user", "add", "a", "--password"}, "user add: option --password needs a value"},
        {{"user", "add", "a", "--force"}, "user add: unknown option --force"},
        {{"user", "list", "--dir", "/d"}, "user list: unknown option --dir"},
        {{"user", "list", "--format", "csv"}, "user list: invalid --format csv (table or tsv)"},
        {{"user", "delete", "a", "user", "list"}, "user delete: unexpected argument user"},
        {{"user", "list", "ban", "list"}, "user list: unexpected argument ban"},
        {{"multi", "user", "list"}, "user list: unexpected argument multi"},
        {{"--port", "21", "user", "list"},
         "user list: --headless, --verbose, --port and --bind are for running the server"},
        {{"user", "list", "--verbose"},
         "user list: --headless, --verbose, --port and --bind are for running the server"},
        {{"user", "add", "a", "--password", "x", "--dir", "/d", "--perm", "RWX"},
         "user add: invalid --perm RWX"},
        {{"user", "add", "a", "--password", "x", "--dir", "/d", "--perm", "WRDAMLSK"},
         "user add: invalid --perm WRDAMLSK"},
        {{"user", "passwd", "a"}, "user passwd: PASSWORD is required"},
        {{"ban", "remove", "a", "b"}, "ban remove: unexpected argument b"},
        {{"user", "add", "a", "--create-dir=no", "--password", "x", "--dir", "/d"},
         "user add: option --create-dir takes no value"},
    };
    for (const Case& c : cases) {
        const auto r = parseCommandLine(c.args);
        EXPECT_FALSE(r.ok()) << joined(c.args);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << joined(c.args) << " -> " << r.error;
    }
}

// Names and passwords the server could never use are refused with the reason.
TEST(CommandLine, UnusableNamesAndPasswords) {
    struct Case {
        std::string name, password, error;
    };
    // 251 characters is one past the limit, and 250 passes below. Tab, BEL and DEL count as
    // control characters. Leading or trailing blanks are refused, while blanks inside a name or
    // password are kept.
    const Case cases[] = {
        {std::string(251, 'n'), "pw", "longer than 250 characters"},
        {"tab\tname", "pw", "control character"},
        {"bell\x07", "pw", "control character"},
        {"del\x7f", "pw", "control character"},
        {"[admin]", "pw", "\"[\", \"]\" or \"=\""},
        {"a=b", "pw", "\"[\", \"]\" or \"=\""},
        {" lead", "pw", "begins or ends with a blank"},
        {"trail ", "pw", "begins or ends with a blank"},
        {"bob", " pw", "password begins or ends with a blank"},
        {"bob", "pw\t", "password begins or ends with a blank"},
        {"bob", "p\tw", "password contains a tab or another control character"},
        {"bob", std::string(251, 'p'), "password is longer than 250 characters"},
    };
    for (const Case& c : cases) {
        const auto r =
            parseCommandLine({"user", "add", c.name, "--password", c.password, "--dir", "/d"});
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << " -> " << r.error;
        // rfind at position 0 checks that the error starts with "user add: ".
        EXPECT_EQ(r.error.rfind("user add: ", 0), 0u) << r.error;
    }
    // The longest name and password a USER and PASS line carry are fine, as are inner blanks.
    EXPECT_TRUE(parseCommandLine({"user", "add", std::string(250, 'n'), "--password",
                                  std::string(250, 'p'), "--dir", "/d"})
                    .ok());
    EXPECT_TRUE(
        parseCommandLine({"user", "add", "Ann Lee", "--password", "two words", "--dir", "/d"})
            .ok());
    // Passwords follow the same rule when changed; existing names are not judged again.
    EXPECT_FALSE(parseCommandLine({"user", "passwd", "bob", " pw"}).ok());
    EXPECT_TRUE(parseCommandLine({"user", "passwd", " old name", "pw"}).ok());
    EXPECT_TRUE(parseCommandLine({"user", "delete", "[odd]"}).ok());
}

}  // namespace
