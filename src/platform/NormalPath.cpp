#include "platform/NormalPath.h"

namespace platform {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

std::string normalisePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    size_t i = 0;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        out = "\\\\";  // a UNC prefix keeps its two backslashes, and only two
        while (i < path.size() && isSeparator(path[i]))
            ++i;
    }
    while (i < path.size()) {
        if (isSeparator(path[i])) {
            if (out.empty() || out.back() != '\\')
                out += '\\';
            ++i;
            continue;
        }
        size_t end = i;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string_view component = path.substr(i, end - i);
        if (component != ".")
            out += component;
        else if (out.empty())  // a leading "." of a relative path goes with its separators
            while (end < path.size() && isSeparator(path[end]))
                ++end;
        i = end;
    }
    return out;
}

bool needsNormalising(std::string_view path) {
    if (path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && isSeparator(path[2]))
        return true;  // a UNC prefix with more than two separators
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/')
            return true;
        // A doubled separator (past a UNC prefix's pair) or a "." component.
        if (path[i] == '\\' && i > 1 && path[i - 1] == '\\')
            return true;
        const bool componentStart = i == 0 || path[i - 1] == '\\';
        if (componentStart && path[i] == '.' && (i + 1 == path.size() || path[i + 1] == '\\'))
            return true;
    }
    return false;
}

}  // namespace platform
