// The program's command line, parsed once by main: the options and plain words that start the
// program ("multi", "windows", "minimize", "version"), the help request, or one administration
// command on the data directory ("user add", "ban list", ...). Every argument error, and every
// name or password the server could not use, is found here, before anything is opened or
// created. Pure, no side effects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "accounts/PermissionString.h"

namespace config {

// Exit statuses of the program.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;  // the reason is printed
inline constexpr int kExitBadArguments = 2;

enum class AdminVerb {
    None,
    UserAdd,
    UserList,
    UserDelete,
    UserPasswd,
    UserEdit,
    UserExport,
    UserExportAll,
    UserImport,
    GroupAdd,
    GroupList,
    GroupRename,
    GroupDelete,
    AdminAdd,
    AdminList,
    AdminDelete,
    BanAdd,
    BanList,
    BanRemove
};
enum class ListFormat { Table, Tsv };

// An administration command as given; `name` is the account (user ...), the group (group
// ...), the administrator (admin ...) or the ban text (ban add/remove).
struct AdminCommand {
    AdminVerb verb = AdminVerb::None;
    std::string name;
    std::string password;  // --password of user add, PASSWORD of user passwd
    std::string dir;       // --dir as typed
    std::optional<accounts::PermissionString> perm;  // --perm, already checked
    std::optional<std::string> group;                // --group; "" (or "none") for no group
    std::string newName;                             // group rename
    std::string file;                                // user export/export-all/import
    std::optional<bool> enable;                      // user edit --enable / --disable
    bool irc = false;                                // admin add --irc
    bool createDir = false;                          // --create-dir
    bool allowBlankPassword = false;                 // --allow-blank-password
    ListFormat format = ListFormat::Table;

    // "user add", "ban list", ... for messages.
    std::string title() const;
};

struct CommandLine {
    bool headless = false;
    bool verbose = false;  // headless: the raw protocol log on standard output too
    bool help = false;     // -h, --help or help: print usageText, run nothing
    std::optional<std::string> home;
    std::optional<int> port;  // 1..65535
    // Local IPv4 address to listen on for this run, in place of the stored one.
    std::optional<std::string> bind;
    // The known words given, in order. Start-up compares "windows", "minimize" and "version"
    // exactly; "multi" matches in any letter case.
    std::vector<std::string> words;
    AdminCommand admin;  // verb None: start the program

    bool isAdmin() const { return admin.verb != AdminVerb::None; }
    bool multi() const;                           // some word, lower-cased, is "multi"
    bool hasWord(const std::string& word) const;  // exact comparison
};

struct CommandLineResult {
    CommandLine commandLine;
    std::string error;  // empty when parsing succeeded; otherwise exit with kExitBadArguments
    bool ok() const { return error.empty(); }
};

// argv[0] is skipped. Options take "--opt VALUE" or "--opt=VALUE"; "--" ends the options.
CommandLineResult parseCommandLine(int argc, const char* const* argv);
CommandLineResult parseCommandLine(const std::vector<std::string>& args);  // without argv[0]

// The forms of the command line, shown after an argument error.
std::string usageSynopsis(const std::string& programName);
// The help text: the forms, then what each option, word and command does.
std::string usageText(const std::string& programName);

}  // namespace config
