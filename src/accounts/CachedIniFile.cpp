#include "accounts/CachedIniFile.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace accounts {

namespace {

int64_t nanos(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// File systems stamp times from a coarse clock, so two writes within one tick can leave the
// same stamp. A file changed this recently is re-read at the next look-up as well.
constexpr int64_t kRacyWindowNs = 100'000'000;

}  // namespace

CachedIniFile::CachedIniFile(std::string path, bool enabled)
    : ini_(std::move(path)), enabled_(enabled) {
    // The first get() reads again, together with the stamp.
}

CachedIniFile::Stamp CachedIniFile::stampOf(const std::string& path) {
    Stamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = nanos(st.st_mtim);
    s.ctimeNs = nanos(st.st_ctim);
    return s;
}

const platform::IniFile& CachedIniFile::get() {
    if (!enabled_) {
        ini_.reload();
        return ini_;
    }
    // Stat before reading: a change that lands in between leaves an older stamp with newer
    // content, which only costs one extra read.
    Stamp now = stampOf(ini_.path());
    if (trusted_ && now == stamp_)
        return ini_;
    ini_.reload();
    stamp_ = now;
    timespec clock;
    ::clock_gettime(CLOCK_REALTIME, &clock);
    int64_t age = nanos(clock) - std::max(now.mtimeNs, now.ctimeNs);
    trusted_ = !now.exists || age >= kRacyWindowNs;
    return ini_;
}

}  // namespace accounts
