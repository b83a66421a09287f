// What the fuzz targets assert about the engine's paths, and a failure that libFuzzer reports
// with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/FtpSrvT.h"

namespace fuzzcheck {

[[noreturn]] inline void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "fuzz check failed: %s: [%.*s]\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail) {
    if (!ok)
        fail(what, detail);
}

// A path the engine hands to a hook or opens: within the hook text limit, backslashes only, no
// doubled separator but a UNC prefix, no "." or ".." component; a directory ends with one.
inline void checkEnginePath(std::string_view p, bool directory) {
    check(p.size() <= engine::TFtpString::MaxLen, "path over 255 characters", p);
    check(p.find('/') == std::string_view::npos, "slash in a path", p);
    size_t from = engine::IsUncPath(p) ? 2 : 0;
    check(p.find("\\\\", from) == std::string_view::npos, "doubled separator", p);
    size_t start = from;
    while (start <= p.size()) {
        size_t end = p.find('\\', start);
        if (end == std::string_view::npos)
            end = p.size();
        std::string_view component = p.substr(start, end - start);
        check(component != "." && component != "..", "dot component", p);
        start = end + 1;
    }
    check(engine::NormalisePath(p) == p, "not normalised", p);
    if (directory)
        check(!p.empty() && p.back() == '\\', "directory without its backslash", p);
}

}  // namespace fuzzcheck
