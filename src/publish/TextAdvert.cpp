/*
 * Fills the text advertising template and keeps the advertising file replaced with the result.
 * textAdLines splits each template line into space-separated words, looks each word up in
 * kTextAdVariables in any ASCII letter case, and swaps a match for that variable's value from
 * StatusValues. textAdContent joins the lines with CR LF. TextAdvertiser::tick passes that content
 * to replaceFile, which writes a temporary file beside the target and renames it over the target.
 * tick keeps one flag so that only the first failure in a run reaches OnReport. The same
 * replaceFile also installs the generated reading script.
 */
#include "publish/TextAdvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace publish {

namespace {

// Compares without regard to case by folding only ASCII A-Z. The length test comes first, so
// name[i] is never read past its end.
bool sameWord(const std::string& word, const char* name) {
    if (word.size() != std::strlen(name))
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(word[i])) !=
            lower(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// variable is an index into kTextAdVariables, and the cases follow its order. Any index past 6
// falls to the time, which is the last entry. A maxUsers of 0 reads "unlimited", while 25 gives
// "25".
std::string valueOf(size_t variable, const StatusValues& v) {
    switch (variable) {
        case 0:
            return v.host;
        case 1:
            return v.port;
        case 2:
            return v.online ? "online" : "offline";
        case 3:
            return std::to_string(v.sessions);
        case 4:
            return v.maxUsers > 0 ? std::to_string(v.maxUsers) : "unlimited";
        case 5:
            return uptimeText(v.osUptimeMs);
        case 6:
            return uptimeText(v.serverUptimeMs);
        default:
            return v.time;
    }
}

// Linear scan: the first entry matching in any letter case gives the index. A word must be a whole
// variable, so "%port%," with a comma matches nothing and is copied as it stands.
std::optional<size_t> variableOf(const std::string& word) {
    for (size_t v = 0; v < kTextAdVariables.size(); ++v)
        if (sameWord(word, kTextAdVariables[v].name))
            return v;
    return std::nullopt;
}

// "/tmp/a.txt" gives "/tmp" and "/a.txt" gives "/". A bare "a.txt" gives "", which isFolder
// rejects because it is empty, so textAdFileProblem reports kTextAdNoFolder for a name without a
// folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// Loops until every byte is out, because write may take only part of the buffer. EINTR retries. An
// error or a zero-byte write returns false, with errno left from that call.
bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> textAdLines(const std::vector<std::string>& lines,
                                     const StatusValues& values) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        size_t at = 0;
        // The <= lets the last word, which has no space after it, be read. An empty line reads one
        // empty word and stops.
        while (at <= line.size()) {
            size_t end = line.find(' ', at);
            if (end == std::string::npos)
                end = line.size();
            const std::string word = line.substr(at, end - at);
            at = end + 1;
            // Runs of spaces give empty words, which are dropped.
            if (word.empty())
                continue;
            const std::optional<size_t> variable = variableOf(word);
            const std::string text = variable ? valueOf(*variable, values) : word;
            if (out.empty())
                out.push_back(text);
            else if (variable)
                out.back() += text;
            else
                out.back() += " " + word + " ";
        }
        // Starts the next output line, so the template lines are followed by one more entry, and
        // that final entry stays empty.
        out.emplace_back();
    }
    return out;
}

std::string textAdContent(const std::vector<std::string>& lines) {
    std::string content;
    // Every line, the last one included, ends in CR LF; an empty list gives an empty file.
    for (const std::string& line : lines)
        content += line + "\r\n";
    return content;
}

std::optional<std::string> textAdFileProblem(const std::string& path) {
    if (path.empty())
        return std::string(kTextAdBlank);
    if (!isFolder(folderOf(path)))
        return std::string(kTextAdNoFolder);
    return std::nullopt;
}

std::string withTxtExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the part after the last slash is checked. So "/tmp/my.dir/users" gets ".txt",
    // "notes.log" is kept, and "notes." becomes "notes..txt".
    const size_t dot = name.rfind('.');
    // A leading dot (".profile") or a trailing one names no extension.
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
        return path;
    return path + ".txt";
}

std::optional<std::string> replaceFile(const std::string& path, const std::string& content) {
    std::string temp = path + ".XXXXXX";
    // mkostemp fills in the XXXXXX and creates the file with mode 0600, so fchmod widens it. The
    // temporary sits in the target's folder, so rename can replace the target in one step.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return reason("Could not write", path, errno);
    ::fchmod(fd, 0644);  // read by other programs
    const bool written = writeAll(fd, content);
    // errno is saved before close, which may overwrite it. The write error wins; close's error is
    // used only when every write succeeded.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temp.c_str());
        return reason("Could not write", path, error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved before unlink can change errno.
        const int error = errno;
        ::unlink(temp.c_str());
        return reason("Could not replace", path, error);
    }
    return std::nullopt;
}

TextAdvertiser::Tick TextAdvertiser::tick(const std::string& path,
                                          const std::vector<std::string>& templateLines,
                                          const StatusValues& values) {
    // Stop leaves failing_ as it was, so a folder that disappears and comes back does not re-arm
    // reporting.
    if (!isFolder(folderOf(path)))
        return Tick::Stop;
    const std::optional<std::string> error =
        replaceFile(path, textAdContent(textAdLines(templateLines, values)));
    if (!error) {
        failing_ = false;
        return Tick::Written;
    }
    // Reports only on the change into failing: fail, fail, succeed, fail gives two reports.
    if (!failing_ && OnReport)
        OnReport("Text advertising: " + *error);
    failing_ = true;
    return Tick::Failed;
}

std::string samurizeScript() {
    std::string s =
        "' Tarnby FTP Server text advertising file\r\n"
        "'\r\n"
        "' This script assumes the Format text file is setup as:\r\n"
        "' %status%\r\n"
        "' %usersonline%\r\n"
        "' %maxusers%\r\n"
        "' %tnbyuptime%\r\n"
        "'\r\n"
        "\r\n"
        "Text_Advertising_File = \"c:\\dir.txt\"\r\n";
    const char* functions[] = {"Status", "Users_online", "Max_users", "Tnby_uptime"};
    for (int line = 1; line <= 4; ++line) {
        const std::string name = functions[line - 1];
        s += "\r\nFunction " + name + "()\r\n";
        s += "    Dim fso, f, i\r\n";
        s += "    Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n";
        s += "    Set f = fso.OpenTextFile(Text_Advertising_File, 1)\r\n";
        s += "    For i = 1 To " + std::to_string(line) + "\r\n";
        s += "        " + name + " = f.ReadLine\r\n";
        s += "    Next\r\n";
        s += "    f.Close\r\n";
        s += "End Function\r\n";
    }
    return s;
}

ScriptResult installSamurizeScript(const std::string& folder) {
    // Adds a slash only when one is missing: "/opt/s" and "/opt/s/" both give
    // "/opt/s/scripts/TNBY.vbs". replaceFile does not create the scripts folder, so a missing one
    // comes back as a failure reason.
    const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    const std::string path = base + "scripts/TNBY.vbs";
    if (std::optional<std::string> error = replaceFile(path, samurizeScript()))
        return {false, *error};
    return {true, path};
}

}  // namespace publish
