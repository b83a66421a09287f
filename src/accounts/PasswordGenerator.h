// The random password generator: characters drawn independently and uniformly from the
// chosen sets, from the system's secure random source (never a clock-seeded generator: the
// passwords guard accounts).
#pragma once

#include <string>

namespace accounts {

inline constexpr int kMinPasswordLength = 1;
inline constexpr int kMaxPasswordLength = 25;
inline constexpr int kDefaultPasswordLength = 6;
inline constexpr const char* kDefaultCustomCharacters = "!@#$%^&*()_-+/\\.,?";

struct PasswordSets {
    bool upper = false;   // "A..Z"
    bool lower = false;   // "a..z"
    bool digits = false;  // "0..9"
    bool custom = false;  // "Custom:"
    std::string customCharacters = kDefaultCustomCharacters;
};

// The pool the checked sets make, in order capitals, small letters, digits, custom. Custom
// characters count only when they are printable ASCII other than the blank: a multi-byte
// character cut in half, a control byte or a blank the login trims would make a password
// nobody can type back.
std::string passwordPool(const PasswordSets& sets);

// `length` is clamped to 1..25; an empty pool gives "". Throws std::system_error when the
// secure random source fails (it does not on Linux 3.17 and later).
std::string generatePassword(int length, const PasswordSets& sets);

// "mailto:?subject=FTP password change&Body=Your FTP password has been changed to: " and the
// password, subject and body percent-encoded.
std::string passwordMailto(const std::string& password);

}  // namespace accounts
