#include "accounts/PermissionString.h"

namespace accounts {

namespace {
constexpr char kLetters[] = "rwdamlsk";
}

bool hasPermissionLetter(const std::string& perm, size_t index, char letter) {
    if (index >= perm.size())
        return false;
    char c = perm[index];
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return c == letter;
}

PermissionString buildPermissionString(bool read, bool write, bool del, bool append, bool make,
                                       bool list, bool subDirs, bool removeDir) {
    const bool flags[8] = {read, write, del, append, make, list, subDirs, removeDir};
    PermissionString out(8, '-');
    for (size_t i = 0; i < 8; ++i) {
        if (flags[i])
            out[i] = static_cast<char>(kLetters[i] - 'a' + 'A');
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
