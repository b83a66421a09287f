/*
 * Turns the difference between two readings of the stat file's cpu0 counters into a usage
 * percentage. read() parses the counters, and sample() compares them with the reading kept in
 * last_ and then replaces it.
 */
#include "irc/CpuUsage.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace irc {

std::optional<CpuUsage::Times> CpuUsage::read() const {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu0 ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(5));
        Times t;
        uint64_t value = 0;
        // The first eight fields are summed into total, and idle plus iowait into idle; a line
        // with fewer fields still gives a result.
        for (int i = 0; fields >> value; ++i) {
            // user nice system idle iowait irq softirq steal (guests are inside user and nice)
            if (i >= 8)
                break;
            t.total += value;
            if (i == 3 || i == 4)
                t.idle += value;
        }
        return t;
    }
    return std::nullopt;
}

std::optional<double> CpuUsage::sample() {
    const auto now = read();
    if (!now)
        return std::nullopt;
    double usage = 0;
    // Counters that stood still or ran backwards give 0 instead of a division by zero. For
    // example, total 1000→1200 and idle 800→950 give 100 x (1 - 150/200) = 25.
    if (last_ && now->total > last_->total && now->idle >= last_->idle) {
        const double elapsed = static_cast<double>(now->total - last_->total);
        const double idle = static_cast<double>(now->idle - last_->idle);
        usage = 100.0 * (1.0 - std::min(idle, elapsed) / elapsed);
    }
    last_ = now;
    return usage;
}

std::string cpuUsageText(double percent) {
    char text[32];
    // A width of 5 pads small values, so 3.5 shows as " 3.50".
    std::snprintf(text, sizeof text, "CPU usage: %5.2f%%", percent);
    return text;
}

}  // namespace irc
