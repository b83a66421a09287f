// Processor usage of the first processor between two samples, from the "cpu0" line of
// /proc/stat: 100 x (1 - idle / elapsed). The first sample has nothing to compare with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace irc {

class CpuUsage {
public:
    explicit CpuUsage(std::string statPath = "/proc/stat") : path_(std::move(statPath)) {}
    // Takes a sample; the usage since the previous one (0 for the first, or when the counters
    // did not move). Nothing when the file cannot be read.
    std::optional<double> sample();

private:
    struct Times {
        uint64_t total = 0, idle = 0;
    };
    std::optional<Times> read() const;

    std::string path_;
    std::optional<Times> last_;
};

// "%5.2f%%" as the status reply shows it.
std::string cpuUsageText(double percent);

}  // namespace irc
