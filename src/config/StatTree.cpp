/*
 * Keeps the eleven node texts in a fixed layout of three records, each a level-0 label followed by
 * its value nodes and a time node; kFirst and kTimeNode say where each record starts and where its
 * time sits. record overwrites a record's values, stamps its time, marks the tree pending and lets
 * flush decide whether to write now. save writes every node with its depth as leading tabs through
 * a temporary file. load reads the same layout back and skips lines whose depth does not match.
 */
#include "config/StatTree.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include "config/Stats.h"
#include "platform/DataFiles.h"
#include "platform/TimeText.h"

namespace config {

namespace {

// Record 0 is nodes 0-3, record 1 is nodes 4-7 and record 2 is nodes 8-10.
constexpr int kLevels[StatTree::kNodes] = {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2};
// First node of each record and its time node.
constexpr int kFirst[3] = {0, 4, 8};
constexpr int kTimeNode[3] = {3, 7, 10};
const char* const kLabels[3] = {"Last connect", "Last kick", "Last ban"};

// A value the file could not hold on one line is flattened.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return text;
}

}  // namespace

StatTree::StatTree(std::string dataDirectory, const platform::Clock& clock, int64_t writeIntervalMs)
    : path_(platform::DataFiles::inDirectory(dataDirectory).statTree),
      clock_(clock),
      intervalMs_(writeIntervalMs),
      lastWriteMs_(std::numeric_limits<int64_t>::min() / 2) {
    for (int i = 0; i < kNodes; ++i)
        nodes_[i] = "NA";
    for (int r = 0; r < 3; ++r)
        nodes_[kFirst[r]] = kLabels[r];
}

StatTree::~StatTree() {
    flush(Flush::Now);
}

int StatTree::level(int node) {
    return kLevels[node];
}

void StatTree::load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return;
    std::string line;
    // Line n belongs to node n; extra lines are ignored, and a short file leaves the remaining
    // nodes as they were.
    for (int node = 0; node < kNodes && std::getline(in, line); ++node) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An empty value is a line of indentation only.
        const size_t depth = std::min(line.find_first_not_of("\t "), line.size());
        // A line whose depth does not match, such as "\tbob" for a level-2 node, is skipped and
        // that node keeps its text; "\t\t" for a level-2 node gives depth 2 and an empty value.
        if (static_cast<int>(depth) != kLevels[node])
            continue;
        if (kLevels[node] == 0)
            continue;  // the labels are fixed
        nodes_[node] = line.substr(depth);
    }
    for (int r = 0; r < 3; ++r) {
        const std::string& text = nodes_[kTimeNode[r]];
        // Times are rebuilt from the text so that displayTexts and time() work after a restart.
        const auto t = text == "NA" ? std::nullopt : platform::parseDateTime(text);
        times_[r] = t ? *t : 0;
    }
    if (onChanged)
        onChanged();
}

bool StatTree::record(Record which, const std::vector<std::string>& values) {
    // Values fill consecutive nodes starting after the label, so their count fits the layout only
    // as the callers pass them: two for connect and kick, one for ban.
    int node = kFirst[which] + 1;
    for (const auto& v : values)
        nodes_[node++] = oneLine(v);
    times_[which] = clock_.wallTime();
    // All three time nodes are rewritten from times_, so a time that was loaded as unreadable text
    // becomes "NA" on the next record.
    for (int r = 0; r < 3; ++r)
        nodes_[kTimeNode[r]] = times_[r] == 0 ? "NA" : platform::dateTimeTextShort(times_[r]);
    if (onChanged)
        onChanged();
    pending_ = true;
    return flush(Flush::Due);
}

bool StatTree::flush(Flush when) {
    if (!pending_)
        return true;
    // While the interval has not passed, Due leaves the change pending for a later flush.
    if (when == Flush::Due && clock_.monotonicMs() - lastWriteMs_ < intervalMs_)
        return true;
    if (!save())
        return false;
    pending_ = false;
    // The interval counts only from a successful write; a failed save leaves lastWriteMs_
    // unchanged, so the next Due flush tries again at once.
    lastWriteMs_ = clock_.monotonicMs();
    return true;
}

bool StatTree::recordLastConnect(const std::string& account, const std::string& address) {
    return record(LastConnect, {account, address});
}

bool StatTree::recordLastKick(const std::string& account, const std::string& address) {
    return record(LastKick, {account, address});
}

bool StatTree::recordLastBan(const std::string& bannedText) {
    return record(LastBan, {bannedText});
}

std::vector<std::string> StatTree::displayTexts() const {
    std::vector<std::string> out(nodes_.begin(), nodes_.end());
    const std::time_t now = clock_.wallTime();
    for (int r = 0; r < 3; ++r)
        if (times_[r] != 0)
            out[kTimeNode[r]] = friendlyTime(times_[r], now);
    return out;
}

bool StatTree::save() {
    std::string text;
    for (int i = 0; i < kNodes; ++i)
        text += std::string(kLevels[i], '\t') + nodes_[i] + "\r\n";
    // Written beside the target and renamed over it, so a crash never leaves half a tree.
    const std::string tmp = path_ + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // The stream is checked after close, so a failed write or close also counts as failure; the
    // temporary file is then removed and the old tree stays in place.
    if (out && std::rename(tmp.c_str(), path_.c_str()) == 0)
        return true;
    std::remove(tmp.c_str());
    if (onError)
        onError("Cannot write " + path_);
    return false;
}

}  // namespace config
