// Path text as the file system reads it: the one normalising step shared by the engine (every
// path it computes) and the permission check (every entry it compares). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// One backslash between components and no "." component: "C:\a\\b\.\c\." -> "C:\a\b\c\".
// Slashes count as separators and become backslashes; a UNC path keeps its two leading
// backslashes; ".." is left for the callers' own rules.
std::string normalisePath(std::string_view path);

// False when normalisePath would return the text unchanged (no allocation needed to know).
bool needsNormalising(std::string_view path);

}  // namespace platform
