// What a bot shows of the channels it is in: one view per channel joined since the program
// started (its transcript and its user list as the server sent it, "@" and "+" included). Views
// are never destroyed; the mapping from channel names to views is rebuilt after each login, so
// a view comes back to life when its channel is joined again. Transcripts and logs keep their
// newest lines only. Pure data; loop thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace irc {

inline constexpr size_t kMaxTranscriptLines = 5000;
// Names a user list holds at most: a server repeating NAMES replies cannot grow it without end.
inline constexpr size_t kMaxChannelUsers = 20000;

// A list of lines that keeps its newest `cap` lines.
class BoundedLines {
public:
    explicit BoundedLines(size_t cap = kMaxTranscriptLines) : cap_(cap) {}
    void append(std::string line);
    void clear() { lines_.clear(); }
    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const std::string& operator[](size_t i) const { return lines_[i]; }
    const std::string& back() const { return lines_.back(); }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

private:
    size_t cap_;
    std::deque<std::string> lines_;
};

struct ChannelView {
    std::string channel;  // as first joined; compared without letter case
    BoundedLines transcript;
    std::vector<std::string> users;
    bool mapped = false;     // joined since the last login
    bool namesSeen = false;  // a NAMES reply arrived since the own join
};

class ChannelViews {
public:
    enum class Change { Added, Users, Line, Cleared };

    size_t size() const { return views_.size(); }
    const ChannelView& at(size_t i) const { return views_[i]; }
    // Index of the view mapped to `channel` (without letter case), or npos.
    size_t find(std::string_view channel) const;
    bool has(std::string_view channel) const { return find(channel) != npos; }

    // The shown view; npos while there is none.
    size_t active() const { return active_; }
    void setActive(size_t i);

    // A new login: no view is mapped until its channel is joined again.
    void clearMapping();
    // The bot joined: the channel's view is emptied of users and mapped, or made.
    void ownJoin(const std::string& channel);
    void othersJoin(std::string_view channel, const std::string& nick);
    // The first reply after the own join replaces the list (it is the whole list); later
    // replies add to it.
    void names(std::string_view channel, std::string_view data);
    // Removes the last entry equal to nick, "@" + nick or "+" + nick.
    void part(std::string_view channel, std::string_view nick);
    // Removes the first entry equal to person or "@" + person.
    void kick(std::string_view channel, std::string_view person);
    // Plain entries equal to oldNick (without letter case) in every view become newNick.
    void nick(std::string_view oldNick, const std::string& newNick);
    // Channel operator given (+o) or taken (-o).
    void mode(std::string_view channel, std::string_view change, std::string_view nick);

    // A transcript line for the mapped view of `channel`; false when it has none.
    bool append(std::string_view channel, std::string line);
    void appendAt(size_t view, std::string line);
    void clearTranscript(size_t view);

    // What changed in which view (index), for whoever shows them.
    std::function<void(Change, size_t view)> OnChanged;

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    void changed(Change change, size_t view);

    std::deque<ChannelView> views_;
    size_t active_ = npos;
};

}  // namespace irc
