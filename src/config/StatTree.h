// The last connect, last kick and last ban, kept as the eleven-node tree the statistics page
// shows and mirrored to stat_tree.dat (one node per line, its depth as leading tabs). Every
// login changes it, so the file is written at most once per interval (the first change after a
// quiet interval at once, later ones by flush: the owner's tick, and at the end). Owned by the
// application owner; loop thread only.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace config {

class StatTree {
public:
    static constexpr int kNodes = 11;
    enum Record { LastConnect = 0, LastKick = 1, LastBan = 2 };

    // writeIntervalMs 0 writes every change at once.
    explicit StatTree(std::string dataDirectory,
                      const platform::Clock& clock = platform::systemClock(),
                      int64_t writeIntervalMs = 1000);
    ~StatTree();  // writes what is pending
    StatTree(const StatTree&) = delete;
    StatTree& operator=(const StatTree&) = delete;
    std::string path() const { return path_; }

    // Replaces the nodes from the file. Lines that do not fit the layout are skipped and their
    // nodes keep "NA"; a time that does not read back is kept as text but counts as not set.
    void load();

    bool recordLastConnect(const std::string& account, const std::string& address);
    bool recordLastKick(const std::string& account, const std::string& address);
    bool recordLastBan(const std::string& bannedText);

    // Writes a pending change: Due once the interval since the last write has passed, Now at
    // once. False (and onError) when the file could not be written; the change stays pending.
    enum class Flush { Due, Now };
    bool flush(Flush when);

    static int level(int node);
    // Node texts as stored: labels, values, and time nodes as date-time text or "NA".
    const std::array<std::string, kNodes>& nodes() const { return nodes_; }
    // As shown: set times as friendlyTime relative to now.
    std::vector<std::string> displayTexts() const;
    std::time_t time(Record record) const { return times_[record]; }  // 0: not set

    std::function<void()> onChanged;
    std::function<void(const std::string& message)> onError;

private:
    bool record(Record which, const std::vector<std::string>& values);
    bool save();

    std::string path_;
    const platform::Clock& clock_;
    int64_t intervalMs_;
    int64_t lastWriteMs_;
    bool pending_ = false;
    std::array<std::string, kNodes> nodes_;
    std::array<std::time_t, 3> times_{};
};

}  // namespace config
