// The export file that moves accounts between installations: an INI file holding a header
// section with the program's version and the format marker, then one section per account with
// every key of its users.dat section. Pure transformations of INI contents; the files are read
// and written by app::AccountAdmin.
#pragma once

#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace accounts {

inline constexpr const char* kExportHeader = "UserHeader-Reserved";
inline constexpr const char* kExportVersionKey = "version";
inline constexpr const char* kExportValidKey = "valid";
inline constexpr const char* kExportMarker = "tastes more like regular goat";
inline constexpr const char* kExportExtension = ".tnbysvr";
inline constexpr const char* kExportFilter = "Tarnby FTP Server (*.tnbysvr)";

// The chosen file name with ".tnbysvr" appended when its last component has no extension.
std::string withExportExtension(const std::string& path);

// "<file> isn't a valid .tnbysvr file"
std::string invalidExportFileText(const std::string& file);

// Writes the header into `file`.
bool writeExportHeader(platform::IniFile& file, const std::string& version);

// Copies every key of users' section `name`, in file order, into the section of that name in
// `file` (other sections stay). False when the account is missing.
bool copyAccountSection(const platform::IniFile& from, const std::string& name,
                        platform::IniFile& to, const std::string& toName);

// The accounts an export file holds, or why it is refused: no exact marker, or an account
// name the server could not use (control bytes, "[", "]", "=", blanks at either end).
struct ExportContents {
    bool valid = false;
    std::vector<std::string> accounts;  // section names in file order, header excluded
};
ExportContents readExportFile(const platform::IniFile& file);

}  // namespace accounts
