/*
 * Writes the simple and raw activity logs: write() drops one trailing line break, escapes the
 * message, stamps it with the clock's wall time, and sends the line to a per-line append to the
 * log file and to a bounded screen view. The file path is worked out again for each line, so in
 * daily mode the log moves to a new file when the date changes. failing_ makes a failing file
 * write raise onFileError only once per run of failures. ActivityLogs owns one log of each kind
 * and routes both logs' file errors to notice().
 */
#include "logging/ActivityLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/IniFile.h"
#include "platform/TimeText.h"

namespace logging {

namespace {

// An empty result means there is no usable path, and appendToFile turns that into its reason text.
// Example: "/var/log" with "a" and "/var/log/" with "a" both give "/var/log/a".
std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || name.empty())
        return {};
    if (directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

}  // namespace

std::string formatLogLine(std::time_t when, const std::string& message) {
    return "(" + platform::dateText(when) + " - " + platform::timeText(when) + ") " + message;
}

ActivityLog::ActivityLog(Kind kind, const platform::Clock& clock) : kind_(kind), clock_(clock) {}

std::string ActivityLog::currentFilePath() const {
    // Mode 1 names the file with the kind's prefix plus today's date text and adds no extension.
    // Any other mode uses the configured file name.
    if (settings_.mode == 1) {
        const char* prefix = kind_ == Kind::Simple ? "tarnby-" : "log-";
        return joinPath(settings_.directory, prefix + platform::dateText(clock_.wallTime()));
    }
    return joinPath(settings_.directory, settings_.fileName);
}

void ActivityLog::write(const std::string& message) {
    if (!active())
        return;
    std::string text = message;
    // Only one break is removed: "a\n\n" keeps its first \n, which escapeControl then shows as
    // \\n.
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
    const std::string line = formatLogLine(clock_.wallTime(), escapeControl(text));
    if (settings_.toFile)
        appendToFile(line);
    if (settings_.toScreen)
        appendToView(line);
}

void ActivityLog::appendToView(const std::string& line) {
    // The oldest line is dropped first, so the view never holds more than kViewLines lines.
    if (view_.size() >= kViewLines)
        view_.pop_front();
    view_.push_back(line);
    if (onViewAppend)
        onViewAppend(line);
}

bool ActivityLog::appendToFile(const std::string& line) {
    const std::string path = currentFilePath();
    std::string reason;
    if (path.empty()) {
        reason = settings_.directory.empty() ? "no log directory" : "no log file name";
    } else {
        // The file is opened again for each line, so a file that was renamed or deleted is
        // recreated on the next line. The 0600 mode applies only when the file is created.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            reason = std::strerror(errno);
        } else {
            // One write call per line so concurrent appenders never interleave inside a line.
            const std::string data = line + "\r\n";
            const ssize_t n = ::write(fd, data.data(), data.size());
            if (n != static_cast<ssize_t>(data.size()))
                reason = n < 0 ? std::strerror(errno) : "short write";
            // A close error is recorded only when the write itself succeeded, so the first cause
            // is the one kept.
            if (::close(fd) != 0 && reason.empty())
                reason = std::strerror(errno);
        }
    }
    if (reason.empty()) {
        failing_ = false;
        return true;
    }
    // failing_ stays true until a successful write resets it. When there is no path, the directory
    // is named instead.
    if (!failing_ && onFileError)
        onFileError(path.empty() ? settings_.directory : path, reason);
    failing_ = true;
    return false;
}

void ActivityLog::clearView() {
    view_.clear();
    if (onViewCleared)
        onViewCleared();
}

bool ActivityLog::saveView(const std::string& path, std::string* error) const {
    std::string target = path;
    // Example: "session" becomes "session.txt", while "session.log" is kept as it is.
    if (std::filesystem::path(target).extension().empty())
        target += ".txt";
    std::string content;
    for (const auto& line : view_)
        content += line + "\r\n";
    // Put in place whole or not at all: a full disk never leaves half of an older file.
    return platform::writeFileAtomically(target, content, 0600, platform::IniFile::Sync::Atomic,
                                         error);
}

ActivityLogs::ActivityLogs(const platform::Clock& clock)
    : simple_(ActivityLog::Kind::Simple, clock),
      raw_(ActivityLog::Kind::Raw, clock),
      clock_(clock) {
    // Both logs report into notice(), so a failure of the raw log file also shows in the simple
    // view.
    const auto report = [this](const std::string& path, const std::string& reason) {
        notice(path, reason);
    };
    simple_.onFileError = report;
    raw_.onFileError = report;
}

void ActivityLogs::logSimple(const std::string& message) {
    simple_.write(message);
}

void ActivityLogs::logSimpleEvent(const std::string& user, const std::string& address,
                                  const std::string& message) {
    simple_.write(user + " (" + address + ") " + message);
}

void ActivityLogs::logRaw(const std::string& message) {
    raw_.write(message);
}

void ActivityLogs::notice(const std::string& path, const std::string& reason) {
    const std::string text = "Could not write the log file " + path + ": " + reason;
    // Shown even when the simple log is off screen: the owner must learn that lines are lost.
    simple_.appendToView(formatLogLine(clock_.wallTime(), escapeControl(text)));
    if (onNotice)
        onNotice(text);
}

}  // namespace logging
