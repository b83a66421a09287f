/*
 * Keeps the desktop autostart entry that launches this program with the "windows" argument.
 * currentExecutable reads the program's path from /proc/self/exe. write refuses unusable paths,
 * creates the parent folder and writes the entry atomically with mode 0644, while remove unlinks
 * it. Both do nothing when path_ is empty.
 */
#include "config/Autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/IniFile.h"

namespace config {

namespace {

// An Exec argument in double quotes: quote, backquote, dollar and backslash are escaped with a
// backslash; then the value's own escapes double every backslash, and '%' is written "%%".
std::string quotedArgument(const std::string& text) {
    // For the text a"b% the first pass gives "a\"b%", and the second gives "a\\"b%%".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

bool hasControl(const std::string& text) {
    // Bytes below 0x20 and DEL are refused, since the entry is line-based.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

}  // namespace

std::string autostartEntry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarnby FTP Server\n"
           "Comment=Start the FTP server with the session\n"
           "Exec=" +
           quotedArgument(executable) +
           " windows\n"
           "Icon=tarnby-ftp\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string currentExecutable() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty result on failure, which write then refuses.
    return ec ? std::string() : path.string();
}

bool Autostart::exists() const {
    std::error_code ec;
    // The error_code overload makes a missing file or an error read as false instead of throwing.
    return !path_.empty() && std::filesystem::is_regular_file(path_, ec);
}

std::optional<std::string> Autostart::write(const std::string& executable) const {
    if (path_.empty())
        return std::nullopt;
    if (executable.empty() || hasControl(executable))
        return "Cannot write " + path_ + ": the program's path cannot be started from it";
    std::error_code ec;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    if (ec)
        return "Cannot write " + path_ + ": " + ec.message();
    std::string error;
    if (!platform::writeFileAtomically(path_, autostartEntry(executable), 0644,
                                       platform::IniFile::Sync::Atomic, &error))
        return error;
    return std::nullopt;
}

std::optional<std::string> Autostart::remove() const {
    if (path_.empty())
        return std::nullopt;
    // A file that is already gone (ENOENT) counts as removed.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        return "Cannot remove " + path_ + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace config
