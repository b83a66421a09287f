/*
 * Keeps the per-channel views in step with what the bot hears. The client's join, names, part,
 * kick, nick and mode events edit a view's user list, and transcript lines go in through append or
 * appendAt. Each edit ends in changed(), which passes the kind of change and the view index to
 * OnChanged. Lookups by name go through find(), which sees mapped views only, so events for a
 * channel not joined since clearMapping() are dropped. ownJoin() is the one place that maps a
 * view; it reuses an unmapped view of the same name before making a new one.
 */
#include "irc/ChannelViews.h"

#include <algorithm>

#include "irc/IrcText.h"

namespace irc {

void BoundedLines::append(std::string line) {
    // A zero cap keeps nothing; without this check the pop below would run on an empty deque.
    if (cap_ == 0)
        return;
    // At the cap the oldest line goes first, so the size never passes cap_.
    if (lines_.size() >= cap_)
        lines_.pop_front();
    lines_.push_back(std::move(line));
}

size_t ChannelViews::find(std::string_view channel) const {
    for (size_t i = 0; i < views_.size(); ++i) {
        if (views_[i].mapped && sameNick(views_[i].channel, channel))
            return i;
    }
    return npos;
}

void ChannelViews::setActive(size_t i) {
    if (i < views_.size())
        active_ = i;
}

void ChannelViews::clearMapping() {
    for (auto& view : views_)
        view.mapped = false;
}

void ChannelViews::ownJoin(const std::string& channel) {
    // Unlike find(), this scans unmapped views too, so rejoining a channel after a new login
    // brings its old transcript back instead of making a second view.
    for (size_t i = 0; i < views_.size(); ++i) {
        ChannelView& view = views_[i];
        if (sameNick(view.channel, channel)) {
            view.users.clear();
            view.mapped = true;
            view.namesSeen = false;
            changed(Change::Users, i);
            return;
        }
    }
    ChannelView& view = views_.emplace_back();
    view.channel = channel;
    view.mapped = true;
    // Only the very first view becomes active on its own; later views leave the shown one alone.
    if (active_ == npos)
        active_ = views_.size() - 1;
    changed(Change::Added, views_.size() - 1);
}

void ChannelViews::othersJoin(std::string_view channel, const std::string& nick) {
    const size_t i = find(channel);
    // A full list ignores further joins rather than evicting anyone.
    if (i == npos || views_[i].users.size() >= kMaxChannelUsers)
        return;
    views_[i].users.push_back(nick);
    changed(Change::Users, i);
}

void ChannelViews::names(std::string_view channel, std::string_view data) {
    const size_t i = find(channel);
    if (i == npos)
        return;
    ChannelView& view = views_[i];
    if (!view.namesSeen)
        view.users.clear();
    view.namesSeen = true;
    size_t pos = 0;
    // Splits on single spaces. The `<=` lets the last name, which has no trailing space, be taken,
    // and `end > pos` skips the empty pieces that doubled or trailing spaces leave, so "@a  b "
    // gives "@a" and "b".
    while (pos <= data.size()) {
        size_t end = data.find(' ', pos);
        if (end == std::string_view::npos)
            end = data.size();
        if (end > pos && view.users.size() < kMaxChannelUsers)
            view.users.emplace_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    changed(Change::Users, i);
}

void ChannelViews::part(std::string_view channel, std::string_view nick) {
    const size_t i = find(channel);
    if (i == npos)
        return;
    auto& users = views_[i].users;
    // Walks backwards so the last matching entry is the one removed; at most one entry goes per
    // event.
    for (size_t k = users.size(); k-- > 0;) {
        const std::string& u = users[k];
        if (u == nick ||
            (!u.empty() && (u[0] == '@' || u[0] == '+') && std::string_view(u).substr(1) == nick)) {
            users.erase(users.begin() + static_cast<std::ptrdiff_t>(k));
            changed(Change::Users, i);
            return;
        }
    }
}

void ChannelViews::kick(std::string_view channel, std::string_view person) {
    const size_t i = find(channel);
    if (i == npos)
        return;
    auto& users = views_[i].users;
    const auto it = std::find_if(users.begin(), users.end(), [&](const std::string& u) {
        return u == person ||
               (!u.empty() && u[0] == '@' && std::string_view(u).substr(1) == person);
    });
    if (it == users.end())
        return;
    users.erase(it);
    changed(Change::Users, i);
}

void ChannelViews::nick(std::string_view oldNick, const std::string& newNick) {
    for (size_t i = 0; i < views_.size(); ++i) {
        bool any = false;
        for (auto& u : views_[i].users) {
            if (sameNick(u, oldNick)) {
                u = newNick;
                any = true;
            }
        }
        if (any)
            changed(Change::Users, i);
    }
}

void ChannelViews::mode(std::string_view channel, std::string_view change, std::string_view nick) {
    const size_t i = find(channel);
    if (i == npos || (change != "+o" && change != "-o"))
        return;
    auto& users = views_[i].users;
    const std::string op = "@" + std::string(nick);
    // +o looks for the plain nick and rewrites it to "@nick"; -o looks for "@nick" and rewrites it
    // to the plain nick. A "+nick" entry matches neither, so it stays as it is.
    const std::string_view from = change == "-o" ? std::string_view(op) : nick;
    const auto it = std::find(users.begin(), users.end(), from);
    if (it == users.end())
        return;
    *it = change == "-o" ? std::string(nick) : op;
    changed(Change::Users, i);
}

bool ChannelViews::append(std::string_view channel, std::string line) {
    const size_t i = find(channel);
    if (i == npos)
        return false;
    appendAt(i, std::move(line));
    return true;
}

void ChannelViews::appendAt(size_t view, std::string line) {
    // Out-of-range indexes are ignored, and no change is reported for them.
    if (view >= views_.size())
        return;
    views_[view].transcript.append(std::move(line));
    changed(Change::Line, view);
}

void ChannelViews::clearTranscript(size_t view) {
    if (view >= views_.size())
        return;
    views_[view].transcript.clear();
    changed(Change::Cleared, view);
}

void ChannelViews::changed(Change change, size_t view) {
    if (OnChanged)
        OnChanged(change, view);
}

}  // namespace irc
