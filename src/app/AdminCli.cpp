/*
 * Runs the command-line administration verbs. The arguments are parsed first. A Command object
 * then works on the data directory that --home selects, hands account, group and administrator
 * changes to AccountAdmin with a HeadlessDesktop, and handles bans itself. Refusals go to err with
 * the program name, results go to out, and each path returns an exit code. The adding verbs and
 * the import may create the data directory, and user add and user edit a home directory.
 * MadeDirectories records these, so a refusal removes them again, and a success prints a line for
 * each before its result. The other verbs refuse to run without an existing data directory.
 */
#include "app/AdminCli.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "accounts/AdminTable.h"
#include "accounts/GroupTable.h"
#include "accounts/PermissionString.h"
#include "app/AccountAdmin.h"
#include "app/CliTable.h"
#include "app/HeadlessDesktop.h"
#include "config/Paths.h"
#include "platform/AsciiText.h"
#include "platform/DataFiles.h"
#include "platform/DrivePath.h"
#include "policy/BanTable.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using config::AdminVerb;
using config::kExitDone;
using config::kExitRefused;

// Prefix of every line printed to err.
constexpr const char* kProgram = "tarnby-ftp";
constexpr const char* kPasswordRequired =
    "a password is required (pass --allow-blank-password to allow none)";

// Directories a command made; removed again (each only while empty, the deepest first) when
// the command is refused, so that a refused command leaves nothing behind.
class MadeDirectories {
public:
    // Makes `path` with its missing parents; false with *error set when it cannot.
    bool make(const std::string& path, std::string* error) {
        std::error_code ec;
        fs::path target = fs::absolute(path, ec).lexically_normal();
        // A trailing separator leaves an empty filename: "/srv/ftp/" names "/srv/ftp", whose
        // parent is then the start of the walk.
        if (!target.has_filename())  // "dir/" names "dir"
            target = target.parent_path();
        std::vector<fs::path> missing;
        // Collects the missing directories from the deepest up to the first that exists. The test
        // against parent_path stops at the root, whose parent is itself. Example: with /srv
        // present, target /srv/ftp/a gives [/srv/ftp/a, /srv/ftp].
        for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path())
                break;
        }
        // Creates them shallowest first. Each success is recorded at once, so directories made
        // before a failure are still removed by undo.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!fs::create_directory(*it, ec)) {
                *error = ec ? ec.message() : "it exists and is not a directory";
                return false;
            }
            made_.push_back(*it);
        }
        return true;
    }

    // Reverse order removes the deepest first. A directory that is no longer empty is left, with
    // its error ignored.
    void undo() {
        std::error_code ec;
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            fs::remove(*it, ec);  // an empty directory only
        made_.clear();
    }

private:
    std::vector<fs::path> made_;
};

enum class DirState { Missing, Directory, NotDirectory };

// Any error from status reads as Missing, as does a path that does not exist.
DirState stateOf(std::string path) {
    while (path.size() > 1 && path.back() == '/')  // "file/" would read as missing
        path.pop_back();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        return DirState::Missing;
    return fs::is_directory(status) ? DirState::Directory : DirState::NotDirectory;
}

// Messages name directories in full: a relative --home is easily misread.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// A stored drive path as the owner knows it on this machine.
std::string shownPath(const std::string& drivePath) {
    // A drive path that has no POSIX form on this machine is shown in drive form. "C:\srv\ftp\" is
    // shown as "/srv/ftp"; "/" keeps its slash.
    std::string posix = platform::posixFromDrive(drivePath).value_or(drivePath);
    if (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return posix;
}

// One administration command, run once. It owns the tables, the account store and the headless
// desktop that AccountAdmin is built on.
class Command {
public:
    // Members are initialised in declaration order, which matches the order needed: dataDir_, then
    // files_ from it, then users_ from files_.users. c_ refers into commandLine, which must
    // outlive the Command.
    Command(const config::CommandLine& commandLine, FILE* out, FILE* err)
        : c_(commandLine.admin),
          out_(out),
          err_(err),
          dataDir_(config::dataDirectory(commandLine.home)),
          files_(platform::DataFiles::inDirectory(dataDir_)),
          users_(files_.users),
          desktop_(out, err) {}

    int run() {
        // The first switch handles the verbs that may create the data directory. Every other verb
        // falls through to the check below.
        switch (c_.verb) {
            case AdminVerb::UserAdd:
                return userAdd();
            case AdminVerb::BanAdd:
                return banAdd();
            case AdminVerb::GroupAdd:
                // The window ignores these quietly; here the reason is printed.
                if (accounts::isNoGroup(c_.name))
                    return refuse("a group named \"" + c_.name + "\" would mean no group");
                // prepareDataDirectory has already printed its refusal, so only the exit code is
                // returned.
                return prepareDataDirectory() ? outcome(loadAccounts().newGroup(c_.name), "")
                                              : kExitRefused;
            case AdminVerb::AdminAdd:
                return adminAdd();
            case AdminVerb::UserImport:  // into a new installation, too
                return prepareDataDirectory() ? userImport() : kExitRefused;
            case AdminVerb::None:
                return refuse("no command");
            default:
                break;
        }
        // The others change or show what is there: a mistyped --home must not look empty.
        if (stateOf(dataDir_) != DirState::Directory)
            return refuse("no data directory at " + absolute(dataDir_));
        switch (c_.verb) {
            case AdminVerb::UserList:
                return userList();
            case AdminVerb::UserDelete:
                // The done text is printed only when the outcome carries no message of its own.
                return outcome(loadAccounts().deleteAccount(c_.name), kUserDeleted);
            case AdminVerb::UserPasswd:
                return userPasswd();
            case AdminVerb::UserEdit:
                return userEdit();
            case AdminVerb::UserExport:
                return outcome(loadAccounts().exportUser(c_.name, c_.file), "");
            case AdminVerb::UserExportAll:
                return outcome(loadAccounts().exportAllUsers(c_.file), "");
            case AdminVerb::GroupList:
                return groupList();
            case AdminVerb::GroupRename:
                return outcome(loadAccounts().renameGroup(c_.name, c_.newName), "");
            case AdminVerb::GroupDelete:
                return outcome(loadAccounts().deleteGroup(c_.name), "");
            case AdminVerb::AdminList:
                return adminList();
            case AdminVerb::AdminDelete:
                return outcome(loadAccounts().deleteAdmin(c_.name), "");
            case AdminVerb::BanList:
                return banList();
            case AdminVerb::BanRemove:
                return banRemove();
            default:
                return refuse("no command");
        }
    }

private:
    // Removes directories this command made before printing, so a refused command leaves none
    // behind.
    int refuse(const std::string& message) {
        made_.undo();
        std::fprintf(err_, "%s: %s\n", kProgram, message.c_str());
        return kExitRefused;
    }

    // Lines about created directories come before the result.
    int done(const std::string& message) {
        for (const std::string& line : madeLines_)
            std::fprintf(out_, "%s\n", line.c_str());
        std::fprintf(out_, "%s\n", message.c_str());
        return kExitDone;
    }

    // A refusal with an empty message, such as a headless No, prints nothing but still undoes
    // created directories and exits refused.
    int outcome(const AdminOutcome& o, const std::string& doneText) {
        if (!o.done) {
            made_.undo();
            if (!o.message.empty())
                std::fprintf(err_, "%s: %s\n", kProgram, o.message.c_str());
            return kExitRefused;
        }
        return done(o.message.empty() ? doneText : o.message);
    }

    // For the adding commands: the data directory, made when missing.
    bool prepareDataDirectory() {
        const DirState state = stateOf(dataDir_);
        if (state == DirState::NotDirectory) {
            refuse(absolute(dataDir_) + " is not a directory");
            return false;
        }
        if (state == DirState::Missing) {
            std::string error;
            if (!made_.make(dataDir_, &error)) {
                refuse("cannot create data directory " + absolute(dataDir_) + ": " + error);
                return false;
            }
            madeLines_.push_back("Created data directory " + absolute(dataDir_));
        }
        return true;
    }

    // Reloads all three tables from the files on every call. The returned AccountAdmin refers to
    // this Command's members and must not outlive it.
    AccountAdmin loadAccounts() {
        accounts_.load(users_.get());
        groups_.load(files_.groups);
        admins_.load(files_.admins);
        return AccountAdmin(accounts_, groups_, admins_, users_, files_, desktop_);
    }

    // Checked before anything is created, so a password refusal never leaves a directory behind.
    bool blankPasswordRefused() const {
        return accounts::checkNewPassword(c_.password).problem ==
                   accounts::NewPassword::Problem::Blank &&
               !c_.allowBlankPassword;
    }

    int userAdd() {
        if (blankPasswordRefused())
            return refuse(kPasswordRequired);
        NewAccount account;
        account.name = c_.name;
        account.password = c_.password;
        account.blankPasswordAgreed = c_.allowBlankPassword;
        // No --group stores the empty string, meaning no group.
        account.group = c_.group.value_or("");
        account.homeDirPerm = c_.perm;
        // The account editor would ask about a missing home directory; here the flag answers.
        // A blank one is the editor's own refusal.
        const std::optional<std::string> homeDir = homeDirectory(c_.dir);
        if (!homeDir)
            return kExitRefused;
        account.homeDir = *homeDir;
        // An existing name, in any letter case, is refused rather than overwritten.
        return outcome(loadAccounts().newAccount(account, AccountAdmin::Existing::Refuse),
                       "User " + account.name + " added");
    }

    // The home directory of `user add` and `user edit`: made only with --create-dir. Nullopt
    // (refused and printed) when it cannot be used.
    std::optional<std::string> homeDirectory(const std::string& typed) {
        const std::string homeDir = homeDirFromTyped(typed);
        const std::optional<std::string> home = platform::posixFromDrive(homeDir);
        const DirState homeState = home ? stateOf(*home) : DirState::Missing;
        // Only a non-blank home that could be mapped and is absent is made. One that cannot be
        // mapped is refused just below.
        const bool makeHome = !homeDir.empty() && homeState == DirState::Missing;
        if (!homeDir.empty() && !home) {
            refuse("home directory " + homeDir +
                   " cannot exist: drive C: (this machine's root) is the only drive");
            return std::nullopt;
        }
        if (homeState == DirState::NotDirectory) {
            refuse("home directory " + shownPath(homeDir) + " is not a directory");
            return std::nullopt;
        }
        if (makeHome && !c_.createDir) {
            refuse("home directory " + shownPath(homeDir) +
                   " does not exist; create it first or pass --create-dir");
            return std::nullopt;
        }
        // The data directory is made before the home directory, so undo, working in reverse,
        // removes the home first.
        if (!prepareDataDirectory())
            return std::nullopt;
        if (makeHome) {
            std::string error;
            if (!made_.make(*home, &error)) {
                refuse("cannot create home directory " + shownPath(homeDir) + ": " + error);
                return std::nullopt;
            }
            madeLines_.push_back("Created home directory " + shownPath(homeDir));
        }
        return homeDir;
    }

    int userEdit() {
        AccountAdmin admin = loadAccounts();
        // The account is checked before homeDirectory, so editing an unknown user never creates a
        // directory.
        if (!accounts_.find(c_.name))
            return refuse("User " + c_.name + " doesn't exist");
        AccountChange change;
        change.homeDirPerm = c_.perm;
        change.group = c_.group;
        change.enabled = c_.enable;
        // An empty --dir leaves homeDir unset, which changeAccount keeps unchanged.
        if (!c_.dir.empty()) {
            change.homeDir = homeDirectory(c_.dir);
            if (!change.homeDir)
                return kExitRefused;
        }
        return outcome(admin.changeAccount(c_.name, change), "");
    }

    int userImport() {
        // Refuse skips existing names without a question. The skipped names are listed, then the
        // count, e.g. "1 user imported" or "3 users imported".
        const ImportOutcome result =
            loadAccounts().importUsers(c_.file, AccountAdmin::Existing::Refuse);
        if (!result.outcome.done)
            return outcome(result.outcome, "");
        for (const std::string& name : result.skipped)
            std::fprintf(out_, "User %s exists: skipped\n", name.c_str());
        return done(std::to_string(result.imported.size()) +
                    (result.imported.size() == 1 ? " user" : " users") + " imported");
    }

    int adminAdd() {
        if (!prepareDataDirectory())
            return kExitRefused;
        // An empty previousName makes saveAdmin add a new administrator, built from --name,
        // --password and the IRC value.
        return outcome(loadAccounts().saveAdmin("", {c_.name, c_.password, c_.irc}), "");
    }

    int groupList() {
        groups_.load(files_.groups);
        std::vector<CliRow> rows;
        // The creation date is read straight from groups.dat, and is empty when the key is absent.
        // Members are counted in any letter case.
        platform::IniFile groups(files_.groups);
        accounts_.load(users_.get());
        for (const std::string& name : groups_.names()) {
            size_t members = 0;
            for (const accounts::AccountRow& row : accounts_.rows())
                members += platform::equalsNoCase(row.group, name) ? 1 : 0;
            rows.push_back(
                {name, groups.readString(name, accounts::key::kDate, ""), std::to_string(members)});
        }
        return list(rows, {"Group", "Created", "Members"}, "No groups.");
    }

    int adminList() {
        admins_.load(files_.admins);
        std::vector<CliRow> rows;
        for (const accounts::AdminRow& row : admins_.rows())
            rows.push_back({row.name, row.ircText()});
        return list(rows, {"Admin", "IRC"}, "No administrators.");
    }

    int userPasswd() {
        if (blankPasswordRefused())
            return refuse(kPasswordRequired);
        return outcome(loadAccounts().setPassword(c_.name, c_.password, c_.allowBlankPassword),
                       "Password changed");
    }

    int userList() {
        const platform::IniFile& users = users_.get();
        accounts_.load(users);
        const bool table = c_.format == config::ListFormat::Table;
        std::vector<CliRow> rows;
        for (const accounts::AccountRow& row : accounts_.rows()) {
            // The stored rights are parsed and rebuilt, so the list shows them in the builder's
            // form. A missing key is parsed from "".
            const std::string rights =
                accounts::buildPermissionString(accounts::parsePermissionString(
                    users.readString(row.name, accounts::key::kHomeDirPerm, "")));
            std::string group = row.group;
            // A no-group value shows as "-" in the aligned table and as an empty field otherwise.
            if (accounts::isNoGroup(group))
                group = table ? "-" : "";
            rows.push_back({row.name, accounts::isEnabledValue(row.enable) ? "yes" : "no", group,
                            shownPath(row.homeDir), rights});
        }
        return list(rows, {"Name", "Enabled", "Group", "Home", "Rights"}, "No accounts.");
    }

    int banList() {
        policy::BanTable bans(files_.bans);
        bans.load();
        std::vector<CliRow> rows;
        for (const policy::BanRow& row : bans.rows())
            rows.push_back({row.text, row.bannedBy, row.bannedOn, row.unbanOn});
        return list(rows, {"Ban", "Banned by", "Banned on", "Unban on"}, "No bans.");
    }

    int list(const std::vector<CliRow>& rows, const CliRow& header, const char* none) {
        std::string text;
        // The TSV form gets no header and no "none" line from here; only the aligned form prints
        // the none text for an empty list.
        if (c_.format == config::ListFormat::Tsv)
            text = tabSeparated(rows);
        else
            text = rows.empty() ? std::string(none) + "\n" : alignedTable(header, rows);
        std::fputs(text.c_str(), out_);
        return kExitDone;
    }

    int banAdd() {
        if (!prepareDataDirectory())
            return kExitRefused;
        // Accounts are loaded so that addBan's callback can tell whether the text names an
        // existing account.
        accounts_.load(users_.get());
        bool writeFailed = false;
        policy::BanTable bans = loadBans(writeFailed);
        const auto refusal = bans.addBan(
            c_.name, [this](const std::string& name) { return accounts_.find(name) != nullptr; });
        if (refusal)
            return refuse(*refusal);
        // The write error was already printed by loadBans' callback; here only created directories
        // are undone.
        if (writeFailed) {
            made_.undo();
            return kExitRefused;
        }
        return done("Ban " + c_.name + " added");
    }

    int banRemove() {
        // No directory is prepared: run has already required the data directory to exist.
        bool writeFailed = false;
        policy::BanTable bans = loadBans(writeFailed);
        const ptrdiff_t index = bans.find(c_.name);
        if (index < 0)
            return refuse("Ban: " + c_.name + " doesn't exist");
        bans.unban(static_cast<size_t>(index));
        if (writeFailed)
            return kExitRefused;
        return done("Ban " + c_.name + " removed");
    }

    // bans.dat, with write failures printed and noted in writeFailed.
    policy::BanTable loadBans(bool& writeFailed) {
        policy::BanTable bans(files_.bans);
        // The callback holds the caller's flag by reference, so that flag must outlive every use
        // of the returned table.
        bans.OnWriteError = [this, &writeFailed](const std::string& message) {
            writeFailed = true;
            std::fprintf(err_, "%s: %s\n", kProgram, message.c_str());
        };
        bans.load();
        return bans;
    }

    const config::AdminCommand& c_;
    FILE* out_;
    FILE* err_;
    std::string dataDir_;
    platform::DataFiles files_;
    accounts::AccountStore users_;
    HeadlessDesktop desktop_;
    accounts::AccountTable accounts_;
    accounts::GroupTable groups_;
    accounts::AdminTable admins_;
    MadeDirectories made_;
    std::vector<std::string> madeLines_;
};

}  // namespace

int runAdminCommand(const config::CommandLine& commandLine, FILE* out, FILE* err) {
    return Command(commandLine, out, err).run();
}

int runAdminCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
    // Arguments that fail to parse, or parse to a non-administration command, exit with
    // kExitBadArguments, printing the parser's error or a fixed text.
    const config::CommandLineResult parsed = config::parseCommandLine(args);
    if (!parsed.ok() || !parsed.commandLine.isAdmin()) {
        std::fprintf(err, "%s: %s\n", kProgram,
                     parsed.ok() ? "not an administration command" : parsed.error.c_str());
        return config::kExitBadArguments;
    }
    return runAdminCommand(parsed.commandLine, out, err);
}

}  // namespace app
