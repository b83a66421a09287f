#include "platform/FileStamp.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace platform {

namespace {

int64_t nanos(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Kernel file times come from a clock that ticks every 1-10 ms; twice the slowest tick covers
// it. A wider window costs a re-read at every look for that long after each write (the
// counters are written once a second). File systems that keep whole seconds only (both
// fractions 0) get two seconds.
constexpr int64_t kFineWindowNs = 20'000'000;
constexpr int64_t kCoarseWindowNs = 2'000'000'000;

FileStamp fromStat(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.dev = static_cast<uint64_t>(st.st_dev);
    s.ino = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<int64_t>(st.st_size);
    s.mtimeNs = nanos(st.st_mtim);
    s.ctimeNs = nanos(st.st_ctim);
    return s;
}

}  // namespace

int64_t realtimeNs() {
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanos(t);
}

FileStamp FileStamp::of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? fromStat(st) : FileStamp{};
}

FileStamp FileStamp::ofDescriptor(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? fromStat(st) : FileStamp{};
}

bool FileStamp::racy(int64_t lookedAtNs) const {
    if (!exists)
        return false;
    const bool coarse = mtimeNs % 1'000'000'000 == 0 && ctimeNs % 1'000'000'000 == 0;
    const int64_t window = coarse ? kCoarseWindowNs : kFineWindowNs;
    return lookedAtNs - std::max(mtimeNs, ctimeNs) < window;
}

void FileWatch::take() {
    const int64_t now = realtimeNs();
    stamp_ = FileStamp::of(path_);
    trusted_ = !stamp_.racy(now);
}

bool FileWatch::changed() {
    const int64_t now = realtimeNs();
    const FileStamp stamp = FileStamp::of(path_);
    const bool changed = !trusted_ || !(stamp == stamp_);
    stamp_ = stamp;
    trusted_ = !stamp.racy(now);
    return changed;
}

}  // namespace platform
