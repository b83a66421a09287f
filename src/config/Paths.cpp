/*
 * Resolves where the program keeps its files from an optional --home value. An explicit home is
 * used as given, with only its trailing slashes removed; otherwise paths sit under XDG base
 * directories, which fall back to folders under the home directory.
 */
#include "config/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace config {

namespace {

// Prefers a non-empty HOME, then the password entry of the real user id, then /tmp.
std::string homeDirectory() {
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

// An XDG base directory; relative values are ignored, as the base directory rules say.
std::string xdgDirectory(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && v[0] == '/')
        return v;
    return homeDirectory() + fallback;
}

std::string withoutTrailingSlash(std::string path) {
    // A lone "/" is kept so the root never becomes empty: "/srv/ftp//" becomes "/srv/ftp".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

std::string dataDirectory(const std::optional<std::string>& home) {
    if (home)
        return withoutTrailingSlash(*home);
    return xdgDirectory("XDG_DATA_HOME", "/.local/share") + "/tarnby-ftp";
}

std::string storePath(const std::optional<std::string>& home) {
    if (home)
        return withoutTrailingSlash(*home) + "/store.ini";
    return xdgDirectory("XDG_CONFIG_HOME", "/.config") + "/tarnby-ftp/store.ini";
}

std::string autostartPath(const std::optional<std::string>& home) {
    if (home)
        return {};
    return xdgDirectory("XDG_CONFIG_HOME", "/.config") + "/autostart/tarnby-ftp.desktop";
}

}  // namespace config
