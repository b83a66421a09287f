// The simple and the raw activity log: each line goes to a bounded in-memory screen view and,
// when asked, is appended to a log file (opened, appended and closed per line). Owned by the
// application owner; called on the loop thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "logging/LogEscape.h"
#include "platform/Clock.h"

namespace logging {

// Per-log settings, loaded from the settings store; changes apply to the next message.
struct LogSettings {
    bool toScreen = true;
    bool toFile = true;
    std::string fileName;
    std::string directory;
    int mode = 0;  // 0 one file, 1 a new file each day; anything else acts as 0
};

class ActivityLog {
public:
    enum class Kind { Simple, Raw };
    static constexpr size_t kViewLines = 5000;

    ActivityLog(Kind kind, const platform::Clock& clock);

    void setSettings(LogSettings settings) { settings_ = std::move(settings); }
    const LogSettings& settings() const { return settings_; }

    // Writes one line "(date - time) message". One trailing line break of the message is
    // dropped; the rest goes through escapeControl. A failed file write is reported
    // through onFileError (once per run of failures); the view gets the line regardless.
    void write(const std::string& message);
    // False when a line would go nowhere (neither file nor view): callers skip building it.
    bool active() const { return settings_.toFile || settings_.toScreen; }

    // The file the next line goes to, decided now (the daily file follows the date).
    std::string currentFilePath() const;

    const std::deque<std::string>& view() const { return view_; }
    void clearView();
    // Writes the view to path (".txt" added when it has no extension), CR LF line ends.
    bool saveView(const std::string& path, std::string* error = nullptr) const;

    // Change notifications for whatever shows the view. When the view is full, its oldest
    // line is dropped before onViewAppend.
    std::function<void(const std::string& line)> onViewAppend;
    std::function<void()> onViewCleared;
    // (path, reason) on the first failure after a success or since the start.
    std::function<void(const std::string& path, const std::string& reason)> onFileError;

    // Adds a finished line to the view only (notices about the log itself).
    void appendToView(const std::string& line);

private:
    bool appendToFile(const std::string& line);

    Kind kind_;
    const platform::Clock& clock_;
    LogSettings settings_;
    std::deque<std::string> view_;
    bool failing_ = false;
};

// Formats one log line: "(" date " - " time ") " message.
std::string formatLogLine(std::time_t when, const std::string& message);

// The owner's two logs and the three operations the rest of the server writes through.
// A file failure of either log is noted once in the simple view and handed to onNotice
// (headless mode prints it).
class ActivityLogs {
public:
    explicit ActivityLogs(const platform::Clock& clock = platform::systemClock());

    void logSimple(const std::string& message);
    // user + " (" + address + ") " + message
    void logSimpleEvent(const std::string& user, const std::string& address,
                        const std::string& message);
    void logRaw(const std::string& message);
    bool rawActive() const { return raw_.active(); }

    ActivityLog& simple() { return simple_; }
    ActivityLog& raw() { return raw_; }

    std::function<void(const std::string& notice)> onNotice;

private:
    void notice(const std::string& path, const std::string& reason);

    ActivityLog simple_;
    ActivityLog raw_;
    const platform::Clock& clock_;
};

}  // namespace logging
