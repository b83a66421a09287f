/*
 * Keeps the spy windows' state and reports each change through OnChanged. open picks or reuses a
 * slot and resets it. appendLine finds the slot by session id and trims its transcript. close only
 * clears the watched id, so the slot and its transcript stay until the slot is reused. Windows are
 * never removed, so an index that was handed out stays valid.
 */
#include "admin/SpyWindows.h"

#include "logging/ActivityLog.h"
#include "platform/IniFile.h"

namespace admin {

size_t SpyWindows::open(engine::SessionIdType id, const std::string& account) {
    if (auto existing = windowOf(id))
        return *existing;
    size_t index = windows_.size();
    // The earliest closed slot wins; if there is none, index stays at size() and a new window is
    // appended.
    for (size_t i = 0; i < windows_.size(); ++i) {
        if (!windows_[i].isOpen()) {
            index = i;
            break;
        }
    }
    if (index == windows_.size())
        windows_.emplace_back();
    SpyWindow& w = windows_[index];
    // The transcript is cleared here rather than on close, so a closed window's transcript can
    // still be saved until the slot is reused.
    w.transcript.clear();
    w.watched = id;
    w.account = account;
    w.caption = "Spying on: " + account + " (ID: " + std::to_string(id) + ")";
    notify(index, Change::Opened);
    return index;
}

bool SpyWindows::isOpen(engine::SessionIdType id) const {
    return windowOf(id).has_value();
}

bool SpyWindows::anyOpen() const {
    for (const auto& w : windows_) {
        if (w.isOpen())
            return true;
    }
    return false;
}

std::optional<size_t> SpyWindows::windowOf(engine::SessionIdType id) const {
    for (size_t i = 0; i < windows_.size(); ++i) {
        // A closed window holds no id and never matches, so only open windows are found.
        if (windows_[i].watched == id)
            return i;
    }
    return std::nullopt;
}

void SpyWindows::appendLine(engine::SessionIdType id, const std::string& line) {
    const auto index = windowOf(id);
    if (!index)
        return;
    auto& transcript = windows_[*index].transcript;
    transcript.push_back(logging::escapeControl(line));
    // The oldest lines go first: with kMaxLines at 5000, the 5001st append removes the first line.
    while (transcript.size() > kMaxLines)
        transcript.pop_front();
    notify(*index, Change::Line);
}

void SpyWindows::close(size_t window) {
    if (window >= windows_.size() || !windows_[window].isOpen())
        return;
    windows_[window].watched.reset();
    notify(window, Change::Closed);
}

std::optional<std::string> SpyWindows::save(size_t window, const std::string& path) const {
    // A closed window is not refused, because its transcript is kept and can still be written.
    if (window >= windows_.size())
        return "No such spy window";
    std::string content;
    for (const auto& line : windows_[window].transcript)
        content += line + "\r\n";
    // Whole or not at all: a full disk never leaves half of an older file.
    std::string reason;
    if (!platform::writeFileAtomically(path, content, 0600, platform::IniFile::Sync::Atomic,
                                       &reason))
        return reason;
    return std::nullopt;
}

void SpyWindows::notify(size_t window, Change change) const {
    if (OnChanged)
        OnChanged(window, change);
}

}  // namespace admin
