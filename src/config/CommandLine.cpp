/*
 * Turns the argument list into a CommandLineResult in two passes: CLI11 first binds options, plain
 * words and at most one noun-verb pair to the Parser's members, then check() applies the rules the
 * library does not know and copies accepted values into the result. Before parsing, "--opt=" is
 * rewritten to carry an empty value and the list is reversed. Each failure becomes one message,
 * prefixed with the command title when a command was recognised. A fresh Parser is built for every
 * call because its App holds references to that Parser's members and its parse state.
 */
#include "config/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "accounts/AccountFiles.h"
#include "platform/AsciiText.h"
#include "platform/IpAddress.h"

namespace config {

namespace {

// "Multi", "MULTI" and "multi" all count; the other known words in isKnownWord must match exactly.
bool isMulti(const std::string& word) {
    return platform::equalsNoCase(word, "multi");
}

bool isKnownWord(const std::string& word) {
    return isMulti(word) || word == "windows" || word == "minimize" || word == "version";
}

// Only ASCII digits are accepted, at most five of them, so the value fits an int before the range
// test. Leading zeros pass ("08080" gives 8080). "0" and "65536" fail the range, and "+80" or "
// 80" fail the digit test.
std::optional<int> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

// "RWDAMLSK" with "-" for a right not granted; letters in either case.
std::optional<accounts::PermissionString> parsePerm(const std::string& text) {
    // Position i may hold only letters[i], in either case, or '-'. So "rw-----K" passes,
    // "WR------" fails because the order is fixed, and a seven- or nine-byte text fails on length.
    static const std::string letters = "RWDAMLSK";
    if (text.size() != letters.size())
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '-' && text[i] != letters[i] && text[i] != platform::asciiLower(letters[i]))
            return std::nullopt;
    // The accepted text goes back as the accounts module builds it from its own parse, not as
    // typed.
    return accounts::buildPermissionString(accounts::parsePermissionString(text));
}

// An option given as "--opt=" would make the library take the next argument as its value;
// "--opt" "" says what was meant.
std::vector<std::string> splitEmptyValues(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        // Once "--" is seen the options stay ended. The "--" itself is still passed on.
        optionsEnded = optionsEnded || arg == "--";
        // Only "--name=" with exactly one '=', at its end, is split: "--home=" becomes "--home"
        // and "". "--home=a=" and "--=" pass unchanged, and so does anything after "--".
        if (!optionsEnded && arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' &&
            arg.find('=') == arg.size() - 1) {
            out.push_back(arg.substr(0, arg.size() - 1));
            out.emplace_back();
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

// The library's "--home: 1 required TEXT missing" said plainly.
std::string plainError(const CLI::ParseError& e) {
    std::string text = e.what();
    const size_t colon = text.find(": ");
    // Only messages that begin with an option name take this form: "--home: 1 required TEXT
    // missing" becomes "option --home needs a value".
    if (colon != std::string::npos && text.starts_with("-") && text.ends_with(" missing"))
        return "option " + text.substr(0, colon) + " needs a value";
    const std::string twice = ": At Most 1 required but received";
    // "--port: At Most 1 required but received 2" becomes "option --port is given more than once".
    if (const size_t at = text.find(twice); at != std::string::npos && text.starts_with("-"))
        return "option " + text.substr(0, at) + " is given more than once";
    const std::string override = " was given a disallowed flag override";
    // The part before the suffix gets "--" put in front, so "headless was given a disallowed flag
    // override" becomes "option --headless takes no value".
    if (text.ends_with(override))
        return "option --" + text.substr(0, text.size() - override.size()) + " takes no value";
    return text;
}

// Holds the CLI11 tree and the raw values it binds to. Bound members are never reset, so each
// instance serves one parse.
class Parser {
public:
    Parser() {
        // Both forms end the library's parse with CLI::CallForHelp, which parse() catches.
        app_.set_help_flag("-h,--help");
        // Unknown options are kept in remaining() instead of throwing, so check() can report them
        // once the command title is known.
        app_.allow_extras();
        // At most one noun may be given; none means starting the program.
        app_.require_subcommand(0, 1);
        // With disable_flag_override, "--headless=..." is an error rather than a way to set the
        // flag to false.
        app_.add_flag("--headless", cl_.headless)->disable_flag_override();
        app_.add_flag("--verbose", cl_.verbose)->disable_flag_override();
        // home_, port_ and bind_ hold raw text; check() validates them and copies them into cl_.
        app_.add_option("--home", home_);
        app_.add_option("--port", port_);
        app_.add_option("--bind", bind_);
        // Plain words collect here, including a word after an unrecognised verb, which check()
        // then reads as an unknown command.
        app_.add_option("words", cl_.words);

        // Every verb binds to the shared a_ and the shared raw strings. Only one verb can be
        // parsed per run, so the bindings never clash.
        CLI::App* user = noun("user");
        CLI::App* add = verb(user, "add", AdminVerb::UserAdd);
        add->add_option("NAME", a_.name)->required();
        add->add_option("--password", a_.password)->required();
        add->add_option("--dir", a_.dir)->required();
        // --perm and --group go through raw strings because checkAdminArguments must parse the
        // rights or map a no-group text first.
        add->add_option("--perm", perm_);
        add->add_option("--group", group_);
        add->add_flag("--create-dir", a_.createDir)->disable_flag_override();
        add->add_flag("--allow-blank-password", a_.allowBlankPassword)->disable_flag_override();
        // format_ is shared by the four list verbs.
        verb(user, "list", AdminVerb::UserList)->add_option("--format", format_);
        verb(user, "delete", AdminVerb::UserDelete)->add_option("NAME", a_.name)->required();
        CLI::App* passwd = verb(user, "passwd", AdminVerb::UserPasswd);
        passwd->add_option("NAME", a_.name)->required();
        passwd->add_option("PASSWORD", a_.password)->required();
        passwd->add_flag("--allow-blank-password", a_.allowBlankPassword)->disable_flag_override();
        CLI::App* edit = verb(user, "edit", AdminVerb::UserEdit);
        edit->add_option("NAME", a_.name)->required();
        edit->add_option("--perm", perm_);
        edit->add_option("--dir", a_.dir);
        edit->add_option("--group", group_);
        edit->add_flag("--create-dir", a_.createDir)->disable_flag_override();
        // Two flags rather than one option, so that giving both can be reported;
        // checkAdminArguments turns them into the optional enable.
        edit->add_flag("--enable", enable_)->disable_flag_override();
        edit->add_flag("--disable", disable_)->disable_flag_override();
        CLI::App* exportOne = verb(user, "export", AdminVerb::UserExport);
        exportOne->add_option("NAME", a_.name)->required();
        exportOne->add_option("FILE", a_.file)->required();
        verb(user, "export-all", AdminVerb::UserExportAll)->add_option("FILE", a_.file)->required();
        verb(user, "import", AdminVerb::UserImport)->add_option("FILE", a_.file)->required();

        CLI::App* group = noun("group");
        verb(group, "add", AdminVerb::GroupAdd)->add_option("NAME", a_.name)->required();
        verb(group, "list", AdminVerb::GroupList)->add_option("--format", format_);
        CLI::App* rename = verb(group, "rename", AdminVerb::GroupRename);
        rename->add_option("NAME", a_.name)->required();
        rename->add_option("NEW", a_.newName)->required();
        verb(group, "delete", AdminVerb::GroupDelete)->add_option("NAME", a_.name)->required();

        CLI::App* admin = noun("admin");
        CLI::App* adminAdd = verb(admin, "add", AdminVerb::AdminAdd);
        adminAdd->add_option("NAME", a_.name)->required();
        adminAdd->add_option("--password", a_.password)->required();
        adminAdd->add_flag("--irc", a_.irc)->disable_flag_override();
        verb(admin, "list", AdminVerb::AdminList)->add_option("--format", format_);
        verb(admin, "delete", AdminVerb::AdminDelete)->add_option("NAME", a_.name)->required();

        CLI::App* ban = noun("ban");
        // The ban TEXT is stored in name, like an account name.
        verb(ban, "add", AdminVerb::BanAdd)->add_option("TEXT", a_.name)->required();
        verb(ban, "list", AdminVerb::BanList)->add_option("--format", format_);
        verb(ban, "remove", AdminVerb::BanRemove)->add_option("TEXT", a_.name)->required();
    }

    CommandLineResult parse(const std::vector<std::string>& args) {
        // The vector form of CLI11's parse consumes its arguments from the back, so they are
        // handed over reversed.
        std::vector<std::string> reversed = splitEmptyValues(args);
        std::reverse(reversed.begin(), reversed.end());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            // Help stops everything: nothing else is checked, and the empty error makes ok() true.
            cl_.help = true;
            return {cl_, ""};
        } catch (const CLI::ParseError& e) {
            // An unknown option first: it may be why something seems missing.
            const std::string unknown = unknownOption();
            return fail(withTitle(unknown.empty() ? plainError(e) : unknown));
        }
        // The match is exact: "Help" stays a plain word, and check() refuses it.
        if (std::find(cl_.words.begin(), cl_.words.end(), "help") != cl_.words.end()) {
            cl_.help = true;
            return {cl_, ""};
        }
        // This runs only after the help test, so "--port 0 help" prints help instead of a port
        // error.
        if (const std::string error = check(); !error.empty())
            return fail(error);
        return {cl_, ""};
    }

private:
    // Registers a top-level command word such as "user" and remembers it for title() and check().
    CLI::App* noun(const std::string& name) {
        CLI::App* sub = app_.add_subcommand(name);
        sub->fallthrough();  // --home may come after the command too
        // A noun without a verb passes the library; check() then reports a missing or unknown
        // command.
        sub->require_subcommand(0, 1);
        nouns_.push_back(sub);
        return sub;
    }

    // Records the verb's enum next to its subcommand, so check(), title() and countIn() can tell
    // which one was parsed.
    CLI::App* verb(CLI::App* noun, const std::string& name, AdminVerb verb) {
        CLI::App* sub = noun->add_subcommand(name);
        sub->fallthrough();
        verbs_.push_back({sub, verb});
        return sub;
    }

    // The command given, parsed or not: "user add", "user", or "".
    std::string title() const {
        // Verbs are searched first, so a recognised "user add" wins over the bare noun "user".
        for (const auto& [sub, verb] : verbs_)
            if (sub->parsed())
                return sub->get_parent()->get_name() + " " + sub->get_name();
        for (const CLI::App* sub : nouns_)
            if (sub->parsed())
                return sub->get_name();
        return "";
    }

    std::string withTitle(const std::string& error) const {
        const std::string t = title();
        return t.empty() ? error : t + ": " + error;
    }

    // cl_ is returned as filled so far; the non-empty error alone marks the result as failed.
    CommandLineResult fail(const std::string& error) { return {cl_, error}; }

    // What the library kept aside: options nobody knows ("--" is kept there too).
    std::string unknownOption() const {
        // Only the first unknown option is reported.
        for (const std::string& arg : app_.remaining())
            if (arg != "--")
                return "unknown option " + arg;
        return "";
    }

    // Everything the library leaves to us, in the order a user would fix it.
    std::string check() {
        // Unknown options come first because a misspelt option can explain every later complaint.
        if (const std::string unknown = unknownOption(); !unknown.empty())
            return withTitle(unknown);
        // At most one verb is parsed, so this sets a_.verb at most once.
        for (const auto& [sub, verb] : verbs_)
            if (sub->parsed())
                a_.verb = verb;
        if (app_.count("--home")) {
            // "--home ''" or "--home=" (split into an empty value) is refused here instead of
            // being treated as unset.
            if (home_.empty())
                return "option --home needs a directory";
            cl_.home = home_;
        }
        if (a_.verb == AdminVerb::None) {
            // A parsed noun with verb None: with no words left this gives "user: missing command".
            // With "user frob", the unknown verb fell through as a word, giving "unknown command:
            // user frob".
            for (const CLI::App* sub : nouns_)
                if (sub->parsed())
                    return cl_.words.empty()
                               ? sub->get_name() + ": missing command"
                               : "unknown command: " + sub->get_name() + " " + cl_.words.front();
            // Every plain word must be one of the four start-up words; "windows" passes, "Windows"
            // does not.
            for (const std::string& word : cl_.words)
                if (!isKnownWord(word))
                    return "unknown command: " + word;
            return checkServerOptions();
        }
        // a_ is copied before checkAdminArguments, which then writes perm, group, format and
        // enable straight into cl_.admin.
        cl_.admin = a_;
        if (!cl_.words.empty())
            return withTitle("unexpected argument " + cl_.words.front());
        // Server options are refused next to an administration command, so --port and --bind are
        // never validated in that case.
        if (cl_.headless || cl_.verbose || app_.count("--port") || app_.count("--bind"))
            return withTitle("--headless, --verbose, --port and --bind are for running the server");
        return checkAdminArguments();
    }

    std::string checkServerOptions() {
        if (app_.count("--port")) {
            cl_.port = parsePort(port_);
            if (!cl_.port)
                return "invalid port for --port: " + port_ + " (1-65535)";
        }
        if (app_.count("--bind")) {
            if (!platform::isValidIpAddress(bind_))
                return "invalid address for --bind: " + bind_;
            cl_.bind = bind_;
        }
        return "";
    }

    std::string checkAdminArguments() {
        AdminCommand& a = cl_.admin;
        // countIn is used rather than app_.count, because these options belong to the verb's
        // subcommand.
        if (countIn("--format")) {
            if (format_ != "table" && format_ != "tsv")
                return withTitle("invalid --format " + format_ + " (table or tsv)");
            // The comparison is exact and case-sensitive, so "TSV" is refused.
            a.format = format_ == "tsv" ? ListFormat::Tsv : ListFormat::Table;
        }
        if (countIn("--perm")) {
            a.perm = parsePerm(perm_);
            if (!a.perm)
                return withTitle("invalid --perm " + perm_ +
                                 " (eight letters RWDAMLSK in this order, - for a right not "
                                 "granted)");
        }
        // Texts that accounts::isNoGroup accepts become "", and any other text is kept as given.
        // An engaged but empty group therefore means no group.
        if (countIn("--group"))
            a.group = accounts::isNoGroup(group_) ? std::string() : group_;
        if (a.verb == AdminVerb::UserEdit) {
            if (enable_ && disable_)
                return withTitle("give --enable or --disable, not both");
            // enable stays unset when neither flag is given; --enable gives true and --disable
            // gives false.
            if (enable_ || disable_)
                a.enable = enable_;
            if (a.createDir && a.dir.empty())
                return withTitle("--create-dir goes with --dir");
            // An edit must change at least one thing; --create-dir alone fails the earlier check
            // first.
            if (!a.perm && a.dir.empty() && !a.group && !a.enable)
                return withTitle(
                    "nothing to change (give --perm, --dir, --group, --enable or "
                    "--disable)");
        }
        if (a.verb == AdminVerb::UserExport || a.verb == AdminVerb::UserExportAll ||
            a.verb == AdminVerb::UserImport) {
            if (a.file.empty())
                return withTitle("FILE is empty");
        }
        // An empty name is the account editor's own refusal.
        if (a.verb == AdminVerb::UserAdd || a.verb == AdminVerb::GroupAdd ||
            a.verb == AdminVerb::AdminAdd) {
            // Every name problem except Blank is refused here, with the rule's own text.
            const accounts::NameProblem name = accounts::checkAccountName(a.name);
            if (name != accounts::NameProblem::None && name != accounts::NameProblem::Blank)
                return withTitle(accounts::ruleText(name));
        }
        if (a.verb == AdminVerb::GroupRename) {
            // The new name of a rename must follow the same naming rule.
            const accounts::NameProblem name = accounts::checkAccountName(a.newName);
            if (name != accounts::NameProblem::None && name != accounts::NameProblem::Blank)
                return withTitle(accounts::ruleText(name));
        }
        if (a.verb == AdminVerb::UserAdd || a.verb == AdminVerb::UserPasswd ||
            a.verb == AdminVerb::AdminAdd) {
            // A blank password is refused later, unless allowed, with status 1.
            const accounts::NewPassword password = accounts::checkNewPassword(a.password);
            using Problem = accounts::NewPassword::Problem;
            // Only these two problems stop parsing here; the other problems are left for later.
            if (password.problem == Problem::ControlByte || password.problem == Problem::TooLong)
                return withTitle(accounts::ruleText(password.problem));
            // The trimmed flag counts only when nothing else is wrong with the password.
            if (password.problem == Problem::None && password.trimmed)
                return withTitle(accounts::kTrimmedPasswordText);
        }
        return "";
    }

    // How often an option of the chosen command was given.
    size_t countIn(const std::string& option) const {
        // get_option_no_throw gives null for a verb that lacks the option, so "user delete" yields
        // 0 for --perm without an exception.
        for (const auto& [sub, verb] : verbs_)
            if (sub->parsed() && sub->get_option_no_throw(option))
                return sub->count(option);
        return 0;
    }

    // The first argument is the App's description, left empty; the second is the program name.
    CLI::App app_{"", "tarnby-ftp"};
    CommandLine cl_;
    // a_ receives the verb's values during parsing and reaches cl_.admin only once a verb is
    // found.
    AdminCommand a_;
    std::string home_, port_, bind_, perm_, format_, group_;
    bool enable_ = false, disable_ = false;
    std::vector<CLI::App*> nouns_;
    // Pairs a verb subcommand with its enum value.
    struct Verb {
        CLI::App* app;
        AdminVerb verb;
    };
    std::vector<Verb> verbs_;
};

}  // namespace

// The titles repeat the noun and verb names registered in Parser, so messages from either source
// read the same. The final return covers a value outside the enum.
std::string AdminCommand::title() const {
    switch (verb) {
        case AdminVerb::None:
            return "";
        case AdminVerb::UserAdd:
            return "user add";
        case AdminVerb::UserList:
            return "user list";
        case AdminVerb::UserDelete:
            return "user delete";
        case AdminVerb::UserPasswd:
            return "user passwd";
        case AdminVerb::UserEdit:
            return "user edit";
        case AdminVerb::UserExport:
            return "user export";
        case AdminVerb::UserExportAll:
            return "user export-all";
        case AdminVerb::UserImport:
            return "user import";
        case AdminVerb::GroupAdd:
            return "group add";
        case AdminVerb::GroupList:
            return "group list";
        case AdminVerb::GroupRename:
            return "group rename";
        case AdminVerb::GroupDelete:
            return "group delete";
        case AdminVerb::AdminAdd:
            return "admin add";
        case AdminVerb::AdminList:
            return "admin list";
        case AdminVerb::AdminDelete:
            return "admin delete";
        case AdminVerb::BanAdd:
            return "ban add";
        case AdminVerb::BanList:
            return "ban list";
        case AdminVerb::BanRemove:
            return "ban remove";
    }
    return "";
}

bool CommandLine::multi() const {
    return std::any_of(words.begin(), words.end(), isMulti);
}

bool CommandLine::hasWord(const std::string& word) const {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A new Parser per call, since its App is bound to that Parser's members and parse state would
// otherwise carry over.
CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
    return Parser().parse(args);
}

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 so that argv[0] is skipped.
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return parseCommandLine(args);
}

std::string usageSynopsis(const std::string& programName) {
    // Every administration form begins with a, because --home applies to those commands too.
    const std::string p = "  " + programName;
    const std::string a = p + " [--home DIR] ";
    return "Usage:\n" + p +
           " [--headless [--verbose]] [--home DIR] [--port N] [--bind ADDR] [multi]\n"
           "             [windows] [minimize] [version]\n" +
           a + "user add NAME --password P --dir PATH [--perm RWDAMLSK] [--group G]\n" +
           "                            [--create-dir] [--allow-blank-password]\n" + a +
           "user list [--format tsv]\n" + a + "user delete NAME\n" + a +
           "user passwd NAME PASSWORD [--allow-blank-password]\n" + a +
           "user edit NAME [--perm RWDAMLSK] [--dir PATH [--create-dir]] [--group G]\n" +
           "                            [--enable | --disable]\n" + a + "user export NAME FILE\n" +
           a + "user export-all FILE\n" + a + "user import FILE\n" + a + "group add NAME\n" + a +
           "group list [--format tsv]\n" + a + "group rename NAME NEW\n" + a +
           "group delete NAME\n" + a + "admin add NAME --password P [--irc]\n" + a +
           "admin list [--format tsv]\n" + a + "admin delete NAME\n" + a + "ban add TEXT\n" + a +
           "ban list [--format tsv]\n" + a + "ban remove TEXT\n" + p + " -h | --help | help\n";
}

std::string usageText(const std::string& programName) {
    return usageSynopsis(programName) +
           "\n"
           "Running the server:\n"
           "  --headless      run without a window; standard output shows the simple log\n"
           "  --verbose       with --headless, show the raw protocol log on standard output too\n"
           "  --home DIR      keep data files, settings and logs in DIR (default:\n"
           "                  $XDG_DATA_HOME/tarnby-ftp, else ~/.local/share/tarnby-ftp)\n"
           "  --port N        listen on port N (1-65535) instead of the stored port\n"
           "  --bind ADDR     listen on the local IPv4 address ADDR instead of the stored one\n"
           "  multi           allow more than one instance on the same data directory\n"
           "  windows         start minimised when \"Minimize on load with windows\" is set\n"
           "  minimize        start minimised\n"
           "  version         show the full version in the window caption\n"
           "\n"
           "Administration (on the data directory, also while a server runs on it):\n"
           "  user add        makes an account; --dir is its home directory, which must exist\n"
           "                  (--create-dir makes it); a blank password needs\n"
           "                  --allow-blank-password. --perm gives the rights in the home\n"
           "                  directory, one letter per right in this order, \"-\" where a right\n"
           "                  is not granted: R download, W upload, D delete and rename,\n"
           "                  A append, M make directories, L change into directories, S apply\n"
           "                  the rights to everything inside the directory (its files too:\n"
           "                  give S with any file right), K remove directories. Without --perm\n"
           "                  the account has no rights until it is edited.\n"
           "  user list       name, enabled, group, home directory and rights of each account;\n"
           "                  --format tsv prints them tab-separated without a header.\n"
           "  user edit       changes the rights (--perm), home directory (--dir, which must\n"
           "                  exist or be made with --create-dir), group (--group, \"\" for\n"
           "                  none) or state (--enable, --disable) of an account.\n"
           "  user export     writes one account into FILE (.tnbysvr appended when FILE has no\n"
           "                  extension; other accounts already in FILE stay); export-all\n"
           "                  writes all accounts into a new FILE.\n"
           "  user import     adds the accounts of FILE that do not exist here (all or none);\n"
           "                  existing accounts are left as they are.\n"
           "  group add, group rename, group delete\n"
           "                  make, rename (members follow) or delete (members lose their\n"
           "                  group) a group.\n"
           "  admin add       makes an administrator (--irc: may use the IRC administration\n"
           "                  bot); admin delete removes one.\n"
           "  ban add TEXT    bans an IPv4 address or an account name.\n"
           "  ban list        the bans: text, banned by, banned on, unban on (--format tsv\n"
           "                  as for user list).\n"
           "  user add, user import, group add, admin add and ban add make the data directory\n"
           "  if it does not exist yet; the other commands need it. An argument that begins with "
           "\"-\" goes after "
           "\"--\".\n"
           "\n"
           "Exit status: 0 done, 1 refused (the reason is printed), 2 bad arguments.\n";
}

}  // namespace config
