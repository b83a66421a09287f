/*
 * Converts between the eight rights flags and their rights string in both directions, driven by
 * one letter table whose positions match the flag order. Building writes capital letters and "-".
 * Parsing accepts either case and treats a missing position as unset, so parsing a built string
 * gives back the same flags.
 */
#include "accounts/PermissionString.h"

#include "platform/AsciiText.h"

namespace accounts {

namespace {
constexpr char kLetters[] = "rwdamlsk";
}

bool hasPermissionLetter(const std::string& perm, size_t index, char letter) {
    // An index past the end returns false, so "RW" parses with read and write set and the other
    // six unset.
    if (index >= perm.size())
        return false;
    return platform::asciiLower(perm[index]) == letter;
}

PermissionString buildPermissionString(bool read, bool write, bool del, bool append, bool make,
                                       bool list, bool subDirs, bool removeDir) {
    const bool flags[8] = {read, write, del, append, make, list, subDirs, removeDir};
    PermissionString out(8, '-');
    for (size_t i = 0; i < 8; ++i) {
        if (flags[i])
            out[i] = platform::asciiUpper(kLetters[i]);
    }
    return out;
}

PermissionString buildPermissionString(const PermissionFlags& f) {
    return buildPermissionString(f.read, f.write, f.del, f.append, f.make, f.list, f.subDirs,
                                 f.removeDir);
}

PermissionFlags parsePermissionString(const std::string& text) {
    PermissionFlags f;
    bool* flags[8] = {&f.read, &f.write, &f.del,     &f.append,
                      &f.make, &f.list,  &f.subDirs, &f.removeDir};
    for (size_t i = 0; i < 8; ++i)
        *flags[i] = hasPermissionLetter(text, i, kLetters[i]);
    return f;
}

}  // namespace accounts
