// Pure text routines of the engine: command-line parsing and the local path rules.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/FtpSrvC.h"
#include "engine/FtpSrvT.h"
#include "platform/AsciiText.h"
#include "platform/NormalPath.h"

namespace engine {

namespace {

// The Telnet IAC byte: ParseCommandLine turns a doubled one into one data byte and drops a single
// one with the byte after it.
constexpr unsigned char kIac = 255;
const char* const kDotNotation = "Cannot accept relative path using dot notation";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Drive letters compare case-insensitively. An empty text gives '\0', which equals only another
// empty text.
char upperFirst(std::string_view s) {
    return s.empty() ? '\0' : platform::asciiUpper(s[0]);
}

// A ".." component (either slash counts: both end up as separators on the file system).
bool hasDotDotComponent(std::string_view path) {
    size_t start = 0;
    // Using <= lets a trailing separator produce one last, empty component. So "a\..\b" and "a/.."
    // are true, while "a..b" and "..." are false.
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// "\a\b\" -> "\a\"; "\" -> "".
std::string cutLastComponent(std::string_view dir) {
    if (!dir.empty() && dir.back() == '\\')
        dir.remove_suffix(1);
    // Example: "\a" has no trailing backslash, rfind finds position 0, and the result is "\".
    size_t pos = dir.rfind('\\');
    return pos == std::string_view::npos ? std::string() : std::string(dir.substr(0, pos + 1));
}

void checkLength(const std::string& path) {
    // Hook texts hold 255 characters; a longer path would be judged cut and acted on whole.
    if (path.size() > TFtpString::MaxLen)
        throw FtpServerException("Path too long");
}

// A directory as it becomes current: normalised, with its trailing backslash, within the limit.
std::string checkedDir(const std::string& dir) {
    // The length is judged after the backslash is added, so a normalised path of exactly 255
    // characters without one is refused.
    std::string r = NormalisePath(dir);
    if (r.empty() || r.back() != '\\')
        r += '\\';
    checkLength(r);
    return r;
}

}  // namespace

LineCheck ParseCommandLine(std::string_view line, TFtpString& Keyword, TFtpString& Params) {
    Keyword.clear();
    Params.clear();
    // The NUL check runs on the raw line, before any Telnet bytes are removed.
    if (line.find('\0') != std::string_view::npos)
        return LineCheck::BadChar;

    std::string text;
    text.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c != kIac) {
            text += static_cast<char>(c);
        } else if (i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == kIac) {
            text += static_cast<char>(kIac);
            ++i;
        } else {
            // A lone 255 at the end steps i past the end, and the loop stops.
            ++i;  // a Telnet command: drop it with the byte that follows
        }
    }
    // The length counts the text after Telnet bytes are removed. For example, 260 raw bytes
    // holding five "255 x" pairs leave 250 and pass. Because the text is at most 255 characters,
    // Params is never cut.
    if (text.size() > limits::MaxCommandText)
        return LineCheck::TooLong;

    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::string keyword;
    // isalnum can accept bytes above 127 under some locales, hence the < 128 check. Example: "retr
    // a b" gives RETR and "a b"; "/x" gives an empty Keyword and Params "/x". Trailing blanks stay
    // in Params.
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])) &&
           static_cast<unsigned char>(text[i]) < 128) {
        keyword += platform::asciiUpper(text[i]);
        ++i;
    }
    while (i < text.size() && isBlank(text[i]))
        ++i;
    Keyword = keyword;
    Params = std::string_view(text).substr(i);
    return LineCheck::Ok;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    // Every control byte counts as a blank here, not just space and tab.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

bool HasControlChar(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32; });
}

std::string SlashesToBackslashes(std::string_view s) {
    std::string r(s);
    std::replace(r.begin(), r.end(), '/', '\\');
    return r;
}

std::string BackslashesToSlashes(std::string_view s) {
    std::string r(s);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

bool IsUncPath(std::string_view s) {
    return s.size() >= 2 && s[0] == '\\' && s[1] == '\\';
}

std::string DrivePart(std::string_view s) {
    // Example: "C:\x" gives "C:", "\\srv\share\d" gives "\\srv\share", "\\srv" stays whole, and a
    // relative path gives "".
    if (s.size() >= 2 && s[1] == ':')
        return std::string(s.substr(0, 2));
    if (IsUncPath(s)) {
        size_t server = s.find('\\', 2);  // backslash before the share name
        if (server == std::string_view::npos)
            return std::string(s);
        size_t share = s.find('\\', server + 1);
        return std::string(share == std::string_view::npos ? s : s.substr(0, share));
    }
    return {};
}

std::string SetCurrentDir(const std::string& currentDir, const std::string& valueIn,
                          bool allowUnc) {
    if (valueIn == currentDir)
        return currentDir;
    std::string value = valueIn;
    // "\C:" is written from the root down, so it names the drive's root; a bare "C:" stays
    // the drive's current directory.
    bool fromRoot = false;
    // Example: "\D:\x" becomes "D:\x", while "D:" without the backslash keeps fromRoot false.
    if (value.size() >= 3 && value[0] == '\\' && value[2] == ':') {
        value.erase(0, 1);
        fromRoot = true;
    }

    std::string drive = DrivePart(value);
    if (IsUncPath(drive)) {
        if (!allowUnc)
            throw FtpServerException("Cannot accept UNC path");
        if (hasDotDotComponent(value))
            throw FtpServerException(kDotNotation);
        return checkedDir(value);
    }

    std::string path;
    if (!drive.empty()) {
        path = value.substr(2);
        // A bare "D:" leaves path empty. It becomes "\" when the current drive is another one, and
        // the current directory without its drive otherwise.
        if (path.empty() && fromRoot)
            path = "\\";
    } else {
        drive = DrivePart(currentDir);
        path = value;
    }
    // A second colon is refused, for example "C:a:b".
    if (path.find(':') != std::string::npos)
        throw FtpServerException("Invalid directory name syntax");
    // Only the bare ".." may climb; anywhere else it could leave the directory it names.
    if (value != ".." && hasDotDotComponent(path))
        throw FtpServerException(kDotNotation);

    const std::string currentNoDrive = currentDir.substr(DrivePart(currentDir).size());
    if (path == "..") {
        if (IsUncPath(currentDir)) {
            // Climbing stops at the share. "\\srv\share\d\" gives "\\srv\share\", but
            // "\\srv\share\" stays itself because its cut "\\srv\" is not longer than the drive
            // part.
            std::string cut = cutLastComponent(currentDir);
            return cut.size() > DrivePart(currentDir).size() ? cut : currentDir;
        }
        // Example: current "C:\a\b\" with ".." gives path "\a\", and the result is "C:\a\".
        path = cutLastComponent(currentNoDrive);
    }

    if (!path.empty() && path[0] != '\\') {
        if (IsUncPath(currentDir))
            return checkedDir(currentDir + path);
        // A drive-relative path on another drive, such as "D:sub" while on C:, has no current
        // directory to join.
        if (upperFirst(drive) != upperFirst(currentDir))
            throw FtpServerException("Cannot accept path not relative to current directory");
        // ".\x" and "a.\b" are refused, but a bare "." keeps the current directory. Example:
        // current "C:\a\" with "sub" gives "C:\a\sub\".
        if (path.find(".\\") != std::string::npos)
            throw FtpServerException(kDotNotation);
        path = path == "." ? currentNoDrive : currentNoDrive + path;
    } else if (path.find(".\\") != std::string::npos) {
        throw FtpServerException(kDotNotation);
    }

    if (path.empty())
        path = upperFirst(drive) != upperFirst(currentDir) ? "\\" : currentNoDrive;
    return checkedDir(drive + path);
}

std::string PrepareFileName(std::string_view argument) {
    // Example: "/C:/x" becomes "\C:\x" and then "C:\x".
    std::string name = SlashesToBackslashes(argument);
    if (name.size() >= 3 && name[0] == '\\' && name[2] == ':')
        name.erase(0, 1);
    return name;
}

std::string ResolveLocalPath(const std::string& directory, const std::string& fileName,
                             bool allowUnc) {
    // A UNC fileName is returned as it stands, without joining it to directory.
    if (IsUncPath(fileName)) {
        if (!allowUnc)
            throw FtpServerException("Cannot accept UNC path");
        return fileName;
    }
    if (IsUncPath(directory)) {
        // A rooted name under a UNC directory hangs from the share. Example: "\x" in
        // "\\srv\share\d\" gives "\\srv\share\x".
        if (!fileName.empty() && fileName[0] == '\\')
            return DrivePart(directory) + fileName;
        return directory + fileName;
    }
    std::string drive, rest;
    if (fileName.size() >= 2 && fileName[1] == ':') {
        drive = fileName.substr(0, 2);
        // Only the drive taken from fileName is upper-cased, and it is compared as-is with
        // directory's first two characters. Example: in "C:\a\", "d:\x" gives "D:\x" and "x" gives
        // "C:\a\x", while "D:x" throws.
        drive = platform::asciiUppered(drive);
        rest = fileName.substr(2);
    } else {
        drive = directory.substr(0, 2);
        rest = fileName;
    }
    if (!rest.empty() && rest[0] == '\\')
        return drive + rest;
    if (drive != directory.substr(0, 2))
        throw FtpServerException("No current dir for '" + drive + "'");
    return directory + rest;
}

std::string NormalisePath(std::string_view path) {
    return platform::normalisePath(path);
}

std::string GuardResolvedPath(const std::string& directory, const std::string& path,
                              bool allowUnc) {
    // Judged and opened alike: the file system reads "a//b" and "a/./b" as "a/b".
    std::string normal = NormalisePath(path);
    // The UNC test runs on the normalised text, so the same path cannot pass in one spelling and
    // fail in another.
    if (!allowUnc && IsUncPath(normal))
        throw FtpServerException("Cannot accept UNC path");
    // A ".." component does not throw. The caller quietly gets the directory itself in place of
    // the path.
    if (hasDotDotComponent(normal))
        return directory;
    checkLength(normal);
    return normal;
}

void ownerBuildFilePath(TFtpServer&, TFtpCtrlSocket& Client, const TFtpString&,
                        const TFtpString& FileName, TFtpString& NewFileName) {
    const std::string& name = FileName.str();
    // Only a dot directly followed by a slash or backslash matches, as in "./x" or "a.\b". When
    // nothing matches, NewFileName is left as the engine passed it.
    if (name.find("./") != std::string::npos || name.find(".\\") != std::string::npos)
        NewFileName = Client.CurrentDir;
}

}  // namespace engine
