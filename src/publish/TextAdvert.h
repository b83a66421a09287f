// The text advertising file: a template of lines filled with the server's live values and
// written to a file every ten seconds for other programs (desktop widgets) to read. The file is
// replaced whole (a temporary file renamed over it), so a reader never sees half of it; a run
// of failing writes is reported once.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "publish/StatusText.h"

namespace publish {

inline constexpr int kTextAdPeriodMs = 10000;

inline constexpr const char* kTextAdBlank = "Text advertising file can't be blank.";
inline constexpr const char* kTextAdNoFolder = "Text advertising directory doesn't exist.";
inline constexpr const char* kTextAdChooseHint = "Choose a text advertising file";
inline constexpr const char* kTextAdPreviewHint = "See what the text file will look like";
inline constexpr const char* kSamurizeInstalled = "Script installed to: ";

struct TextAdVariable {
    const char* name;
    const char* description;
};
inline constexpr std::array<TextAdVariable, 8> kTextAdVariables{{
    {"%address%", "What address needed to connect to"},
    {"%port%", "What port Tarnby FTP  Server is using"},
    {"%status%", "Displays if the server is online or offline"},
    {"%usersonline%", "Displays the number of users online"},
    {"%maxusers%", "Max users allowed to connect"},
    {"%uptime%", "Displays windows uptime"},
    {"%tnbyuptime%", "Displays Tarnby FTP server uptime"},
    {"%time%", "Displays the current time"},
}};

// The output lines: line N from template line N (words split at spaces, a variable's value
// joined to the line, any other word copied with a space on each side), then one empty line.
std::vector<std::string> textAdLines(const std::vector<std::string>& lines,
                                     const StatusValues& values);
// The file's content: every line followed by CR LF.
std::string textAdContent(const std::vector<std::string>& lines);

// Why a file name cannot be used: kTextAdBlank, kTextAdNoFolder, or nothing.
std::optional<std::string> textAdFileProblem(const std::string& path);

// A name chosen in the file dialog: ".txt" is added only when its last part has no extension.
std::string withTxtExtension(const std::string& path);

// Replaces the file with `content`: written to a temporary file in the same folder, then
// renamed over it. The reason when that failed (the old file is then as it was).
std::optional<std::string> replaceFile(const std::string& path, const std::string& content);

// The ten-second writer. Failures go to OnReport once per run of failing writes: the first
// failure is reported, the next ones are not until a write has succeeded again.
class TextAdvertiser {
public:
    enum class Tick { Written, Failed, Stop };
    // One tick: Stop (nothing written) when the folder of `path` is gone.
    Tick tick(const std::string& path, const std::vector<std::string>& templateLines,
              const StatusValues& values);
    bool failing() const { return failing_; }

    std::function<void(const std::string& text)> OnReport;

private:
    bool failing_ = false;
};

// The reading script for the Samurize desktop tool (CR LF line ends).
std::string samurizeScript();
// Writes the script to folder/scripts/TNBY.vbs; its path, or the reason it failed.
struct ScriptResult {
    bool ok = false;
    std::string text;  // the path written, or the reason
};
ScriptResult installSamurizeScript(const std::string& folder);

}  // namespace publish
