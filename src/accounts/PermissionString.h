// The eight-letter rights string of a directory entry ("RWDAMLSK", "-" where a right is not
// granted) and its conversion to and from the eight flags the editors show.
#pragma once

#include <string>

namespace accounts {

using PermissionString = std::string;

struct PermissionFlags {
    bool read = false;       // R: download files
    bool write = false;      // W: upload files
    bool del = false;        // D: delete and rename files
    bool append = false;     // A: stored only; no check consults it
    bool make = false;       // M: create directories
    bool list = false;       // L: change into a directory
    bool subDirs = false;    // S: the rights also apply below the entry's directory
    bool removeDir = false;  // K: remove directories

    bool operator==(const PermissionFlags&) const = default;
};

// Rights of directory entries created without an explicit choice.
inline constexpr const char* kNewEntryPermission = "R-------";

// Capital letter for a set flag, "-" otherwise, in position order.
PermissionString buildPermissionString(bool read, bool write, bool del, bool append, bool make,
                                       bool list, bool subDirs, bool removeDir);
PermissionString buildPermissionString(const PermissionFlags& flags);

// A flag is set when the character at its position, in either letter case, is its letter; a
// short string has no letter at the missing positions.
PermissionFlags parsePermissionString(const std::string& text);

// True when position `index` (0-based) of `perm` holds `letter` (lower case) in either case.
bool hasPermissionLetter(const std::string& perm, size_t index, char letter);

}  // namespace accounts
