// "Load with windows": the desktop's run-at-start entry, an XDG autostart file that starts the
// program with the argument "windows" (start minimised when "Minimize on load with windows" is
// set). Checking the box writes it with the running executable's path, unchecking removes it.
// No Qt: the window and the tests call these directly.
#pragma once

#include <optional>
#include <string>

namespace config {

// The file's content: a desktop entry whose Exec is the quoted executable path and "windows"
// (quoted and escaped by the desktop entry rules, so any path starts as it is).
std::string autostartEntry(const std::string& executable);

// The running program's own path (/proc/self/exe); empty when it cannot be read.
std::string currentExecutable();

class Autostart {
public:
    // An empty path: no entry is ever read or written (tests, and no home directory).
    explicit Autostart(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    bool exists() const;
    // Writes the entry whole or not at all (creating its folder); the reason when it failed.
    // A path with a line break or another control byte cannot be an Exec line: refused.
    std::optional<std::string> write(const std::string& executable) const;
    // Removes the entry; a missing one is no error.
    std::optional<std::string> remove() const;

private:
    std::string path_;
};

}  // namespace config
