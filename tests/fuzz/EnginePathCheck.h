// What the fuzz targets assert about every path the engine hands to a hook or opens.
#pragma once

#include <string_view>

#include "FuzzCheck.h"
#include "engine/FtpSrvT.h"

namespace fuzzcheck {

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
