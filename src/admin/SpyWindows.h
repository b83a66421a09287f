// The spy windows as data: every window opened since start, each watching one session (or none
// once closed, when it waits to be reused) with a bounded transcript of that session's command
// lines. The window only shows what this holds, following OnChanged. Owned by the application
// owner; loop thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/FtpSrvT.h"

namespace admin {

enum class SpyAction { Kick, Ban };

struct SpyWindow {
    std::optional<engine::SessionIdType> watched;  // none once closed
    std::string account;                           // the name it was opened for (its Ban)
    std::string caption;
    std::deque<std::string> transcript;  // newest last; read-only for the owner
    bool isOpen() const { return watched.has_value(); }
};

class SpyWindows {
public:
    static constexpr size_t kMaxLines = 5000;

    enum class Change {
        Opened,  // show the window: new or reused, with its caption and an empty transcript
        Line,    // a line was appended (the transcript's last)
        Closed,  // the watch ended; the window is free for reuse
    };
    using ChangeHandler = std::function<void(size_t window, Change change)>;

    // Opens a window on session `id` of `account`, reusing the earliest closed one. A session
    // already watched by an open window keeps that window and nothing changes. Returns the
    // watching window's index.
    size_t open(engine::SessionIdType id, const std::string& account);
    bool isOpen(engine::SessionIdType id) const;
    bool anyOpen() const;
    // The open window watching `id`, if any.
    std::optional<size_t> windowOf(engine::SessionIdType id) const;

    // Appends a line to the window watching `id`, if there is one. The text comes from a
    // client: control characters are escaped so it stays one line.
    void appendLine(engine::SessionIdType id, const std::string& line);

    // Ends the watch of a window; it stays and is reused by a later open. Out of range or
    // already closed: nothing.
    void close(size_t window);

    // Writes the transcript, one CR LF ended line per entry. Returns an error text for the
    // owner, or nothing when the file was written.
    std::optional<std::string> save(size_t window, const std::string& path) const;

    size_t size() const { return windows_.size(); }
    const SpyWindow& at(size_t window) const { return windows_[window]; }

    ChangeHandler OnChanged;

private:
    void notify(size_t window, Change change) const;

    std::vector<SpyWindow> windows_;
};

}  // namespace admin
