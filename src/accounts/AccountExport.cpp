/*
 * Builds and reads the account export file. It names the file, writes the header section with
 * version and marker, copies an account section key by key, and lists the accounts of a file after
 * checking the marker and every section name.
 */
#include "accounts/AccountExport.h"

#include "accounts/AccountFiles.h"
#include "platform/AsciiText.h"

namespace accounts {

// Only '/' counts as a separator: "a.ini" stays as it is, "backup" becomes "backup.tnbysvr", and
// "dir.v2/list" also gets the extension because its dot lies before the last slash.
std::string withExportExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path;
    return path + kExportExtension;
}

std::string invalidExportFileText(const std::string& file) {
    return file + " isn't a valid .tnbysvr file";
}

bool writeExportHeader(platform::IniFile& file, const std::string& version) {
    return file.writeString(kExportHeader, kExportVersionKey, version) &&
           file.writeString(kExportHeader, kExportValidKey, kExportMarker);
}

// Copies keys in the order `from.keys` gives them and stops at the first failed write, leaving
// earlier keys in `to`.
bool copyAccountSection(const platform::IniFile& from, const std::string& name,
                        platform::IniFile& to, const std::string& toName) {
    if (!from.sectionExists(name))
        return false;
    for (const std::string& k : from.keys(name)) {
        const std::string* value = from.findValue(name, k);
        if (!value || !to.writeString(toName, k, *value))
            return false;
    }
    // A section without keys still names an account.
    if (!to.sectionExists(toName))
        return to.writeString(toName, key::kPassword, "");
    return true;
}

ExportContents readExportFile(const platform::IniFile& file) {
    ExportContents out;
    // Exact text, letter case included.
    if (file.readString(kExportHeader, kExportValidKey, "") != kExportMarker)
        return out;
    // The header is skipped regardless of case. The first unusable account name stops the scan
    // with valid still false, though `accounts` may already hold the names before it.
    for (const std::string& section : file.sections()) {
        if (platform::equalsNoCase(section, kExportHeader))
            continue;
        if (checkAccountName(section) != NameProblem::None)
            return out;
        out.accounts.push_back(section);
    }
    out.valid = true;
    return out;
}

}  // namespace accounts
