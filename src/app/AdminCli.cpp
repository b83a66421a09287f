#include "app/AdminCli.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "accounts/GroupTable.h"
#include "accounts/PermissionString.h"
#include "app/AccountAdmin.h"
#include "app/HeadlessDesktop.h"
#include "config/Paths.h"
#include "platform/AsciiText.h"
#include "platform/DataFiles.h"
#include "policy/BanTable.h"

namespace app {

namespace {

constexpr const char* kProgram = "tarnby-ftp";

struct Arguments {
    std::optional<std::string> home;
    std::vector<std::string> words;
    std::map<std::string, std::string> options;  // without the leading "--"
    std::string error;
};

const std::set<std::string>& valueOptions() {
    static const std::set<std::string> names{"home", "password", "dir", "perm", "group"};
    return names;
}

Arguments parse(const std::vector<std::string>& args) {
    Arguments a;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !arg.starts_with("--")) {
            a.words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (!valueOptions().count(name)) {
            a.error = "unknown option --" + name;
            return a;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                a.error = "option --" + name + " needs a value";
                return a;
            }
            value = args[++i];
        }
        if (name == "home") {
            if (value->empty()) {
                a.error = "option --home needs a directory";
                return a;
            }
            a.home = *value;
        } else {
            a.options[name] = *value;
        }
    }
    return a;
}

// "RWDAMLSK" with "-" for a right not granted; letters in either case.
std::optional<accounts::PermissionString> parsePerm(const std::string& text) {
    static const std::string letters = "RWDAMLSK";
    if (text.size() != letters.size())
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '-' && platform::asciiUpper(text[i]) != letters[i])
            return std::nullopt;
    return accounts::buildPermissionString(accounts::parsePermissionString(text));
}

class Command {
public:
    Command(Arguments args, FILE* out, FILE* err)
        : a_(std::move(args)),
          out_(out),
          err_(err),
          dataDir_(config::dataDirectory(a_.home)),
          files_(platform::DataFiles::inDirectory(dataDir_)),
          users_(files_.users),
          desktop_(out, err) {}

    int run() {
        const auto& w = a_.words;
        const std::string noun = w.empty() ? "" : w[0];
        const std::string verb = w.size() < 2 ? "" : w[1];
        if (noun == "user" && verb == "add")
            return shape(3, {"password", "dir", "perm", "group"}) ? userAdd() : bad();
        if (noun == "user" && verb == "list")
            return shape(2, {}) ? userList() : bad();
        if (noun == "user" && verb == "delete")
            return shape(3, {}) ? userDelete() : bad();
        if (noun == "user" && verb == "passwd")
            return shape(4, {}) ? userPasswd() : bad();
        if (noun == "ban" && verb == "add")
            return shape(3, {}) ? banAdd() : bad();
        if (noun == "ban" && verb == "list")
            return shape(2, {}) ? banList() : bad();
        if (noun == "ban" && verb == "remove")
            return shape(3, {}) ? banRemove() : bad();
        error_ = verb.empty() ? "missing command after " + noun
                              : "unknown command: " + noun + " " + verb;
        return bad();
    }

private:
    // The command's word count and the options it takes.
    bool shape(size_t words, const std::set<std::string>& allowed) {
        const std::string command = a_.words[0] + " " + a_.words[1];
        if (a_.words.size() < words) {
            error_ = command + ": missing argument";
            return false;
        }
        if (a_.words.size() > words) {
            error_ = command + ": unexpected argument " + a_.words[words];
            return false;
        }
        for (const auto& [name, value] : a_.options) {
            if (!allowed.count(name)) {
                error_ = command + " takes no option --" + name;
                return false;
            }
        }
        return true;
    }

    int bad() {
        std::fprintf(err_, "%s: %s\n%s", kProgram, error_.c_str(),
                     adminUsageText(kProgram).c_str());
        return kAdminBadArguments;
    }

    int outcome(const AdminOutcome& o, const std::string& doneText) {
        if (!o.done) {
            if (!o.message.empty())
                std::fprintf(err_, "%s: %s\n", kProgram, o.message.c_str());
            return kAdminRefused;
        }
        std::fprintf(out_, "%s\n", o.message.empty() ? doneText.c_str() : o.message.c_str());
        return kAdminDone;
    }

    bool prepareDataDirectory() {
        std::error_code ec;
        std::filesystem::create_directories(dataDir_, ec);
        if (ec) {
            std::fprintf(err_, "%s: cannot create data directory %s: %s\n", kProgram,
                         dataDir_.c_str(), ec.message().c_str());
            return false;
        }
        return true;
    }

    AccountAdmin loadAccounts() {
        accounts_.load(users_.get());
        groups_.load(files_.groups);
        return AccountAdmin(accounts_, groups_, users_, desktop_);
    }

    int userAdd() {
        const auto& o = a_.options;
        if (!o.count("password") || !o.count("dir")) {
            error_ = "user add needs --password and --dir";
            return bad();
        }
        NewAccount account;
        account.name = a_.words[2];
        account.password = o.at("password");
        account.homeDir = homeDirFromTyped(o.at("dir"));
        if (o.count("group"))
            account.group = o.at("group");
        if (o.count("perm")) {
            account.homeDirPerm = parsePerm(o.at("perm"));
            if (!account.homeDirPerm) {
                error_ = "invalid --perm " + o.at("perm") +
                         " (eight letters RWDAMLSK in this order, - for a right not granted)";
                return bad();
            }
        }
        if (!prepareDataDirectory())
            return kAdminRefused;
        // The window asks before overwriting; here an existing name is refused.
        AdminOutcome result = loadAccounts().newAccount(account, AccountAdmin::Existing::Refuse);
        return outcome(result, "User " + account.name + " added");
    }

    int userList() {
        accounts_.load(users_.get());
        for (const auto& row : accounts_.rows()) {
            std::fprintf(out_, "%s\t%s\t%s\t%s\n", row.name.c_str(), row.homeDir.c_str(),
                         row.group.c_str(),
                         accounts::isEnabledValue(row.enable) ? "enabled" : "disabled");
        }
        return kAdminDone;
    }

    int userDelete() { return outcome(loadAccounts().deleteAccount(a_.words[2]), kUserDeleted); }

    int userPasswd() {
        return outcome(loadAccounts().setPassword(a_.words[2], a_.words[3]), "Password changed");
    }

    int banAdd() {
        if (!prepareDataDirectory())
            return kAdminRefused;
        accounts_.load(users_.get());
        bool writeFailed = false;
        policy::BanTable bans = loadBans(writeFailed);
        const std::string text = a_.words[2];
        const auto refusal = bans.addBan(
            text, [this](const std::string& name) { return accounts_.find(name) != nullptr; });
        if (refusal) {
            std::fprintf(err_, "%s: %s\n", kProgram, refusal->c_str());
            return kAdminRefused;
        }
        if (writeFailed)
            return kAdminRefused;
        std::fprintf(out_, "Ban %s added\n", text.c_str());
        return kAdminDone;
    }

    int banList() {
        policy::BanTable bans(bansPath());
        bans.load();
        for (const auto& row : bans.rows())
            std::fprintf(out_, "%s\t%s\t%s\t%s\n", row.text.c_str(), row.bannedBy.c_str(),
                         row.bannedOn.c_str(), row.unbanOn.c_str());
        return kAdminDone;
    }

    int banRemove() {
        bool writeFailed = false;
        policy::BanTable bans = loadBans(writeFailed);
        const std::string text = a_.words[2];
        const ptrdiff_t index = bans.find(text);
        if (index < 0) {
            std::fprintf(err_, "%s: Ban: %s doesn't exist\n", kProgram, text.c_str());
            return kAdminRefused;
        }
        bans.unban(static_cast<size_t>(index));
        if (writeFailed)
            return kAdminRefused;
        std::fprintf(out_, "Ban %s removed\n", text.c_str());
        return kAdminDone;
    }

    const std::string& bansPath() const { return files_.bans; }

    // bans.dat, with write failures printed and noted in writeFailed.
    policy::BanTable loadBans(bool& writeFailed) {
        policy::BanTable bans(bansPath());
        bans.OnWriteError = [this, &writeFailed](const std::string& message) {
            writeFailed = true;
            std::fprintf(err_, "%s: %s\n", kProgram, message.c_str());
        };
        bans.load();
        return bans;
    }

    Arguments a_;
    FILE* out_;
    FILE* err_;
    std::string dataDir_;
    platform::DataFiles files_;
    accounts::AccountStore users_;
    HeadlessDesktop desktop_;
    accounts::AccountTable accounts_;
    accounts::GroupTable groups_;
    std::string error_;
};

}  // namespace

bool isAdminCommand(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--")
            return i + 1 < args.size() && (args[i + 1] == "user" || args[i + 1] == "ban");
        if (arg.starts_with("--")) {
            // An option's value is not the command word.
            if (arg.find('=') == std::string::npos &&
                (arg == "--home" || arg == "--port" || arg == "--bind"))
                ++i;
            continue;
        }
        return arg == "user" || arg == "ban";
    }
    return false;
}

int runAdminCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
    Arguments parsed = parse(args);
    if (!parsed.error.empty()) {
        std::fprintf(err, "%s: %s\n%s", kProgram, parsed.error.c_str(),
                     adminUsageText(kProgram).c_str());
        return kAdminBadArguments;
    }
    return Command(std::move(parsed), out, err).run();
}

std::string adminUsageText(const std::string& programName) {
    const std::string p = "  " + programName + " [--home DIR] ";
    return "\n"
           "Administration (on the data directory, also while a server runs on it):\n" +
           p + "user add NAME --password P --dir PATH [--perm RWDAMLSK] [--group G]\n" + p +
           "user list\n" + p + "user delete NAME\n" + p + "user passwd NAME PASSWORD\n" + p +
           "ban add TEXT\n" + p + "ban list\n" + p +
           "ban remove TEXT\n"
           "\n"
           "  --dir is the account's home directory (it must exist); --perm gives its rights,\n"
           "  one letter per right in this order, \"-\" where a right is not granted:\n"
           "  R download, W upload, D delete and rename, A append, M make directories,\n"
           "  L change into directories, S apply the rights to everything inside the\n"
           "  directory (its files too: give S with any file right), K remove directories.\n"
           "  Without --perm the account has no rights in its home directory.\n"
           "  A ban TEXT is an IPv4 address or an account name.\n"
           "  Exit status: 0 done, 1 refused, 2 bad arguments.\n";
}

}  // namespace app
