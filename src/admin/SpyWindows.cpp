#include "admin/SpyWindows.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "logging/ActivityLog.h"

namespace admin {

size_t SpyWindows::open(engine::SessionIdType id, const std::string& account) {
    if (auto existing = windowOf(id))
        return *existing;
    size_t index = windows_.size();
    for (size_t i = 0; i < windows_.size(); ++i) {
        if (!windows_[i].isOpen()) {
            index = i;
            break;
        }
    }
    if (index == windows_.size())
        windows_.emplace_back();
    SpyWindow& w = windows_[index];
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
    if (window >= windows_.size())
        return "No such spy window";
    const auto fail = [&path](int err) {
        return "Couldn't write " + path + ": " + std::strerror(err);
    };
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return fail(errno);
    for (const auto& line : windows_[window].transcript) {
        if (std::fputs(line.c_str(), file.get()) == EOF || std::fputs("\r\n", file.get()) == EOF)
            return fail(errno);
    }
    // A full disk often shows only when the buffer is flushed.
    if (std::fflush(file.get()) != 0)
        return fail(errno);
    if (std::fclose(file.release()) != 0)
        return fail(errno);
    return std::nullopt;
}

void SpyWindows::notify(size_t window, Change change) const {
    if (OnChanged)
        OnChanged(window, change);
}

}  // namespace admin
