// Directory and file arguments as clients send them to CWD and to the file commands: whatever
// SetCurrentDir and ResolveFilePath accept is a normalised path within the limit, and the path a
// hook judges maps to the very file the file system opens.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "EnginePathCheck.h"
#include "FuzzCheck.h"
#include "engine/FtpSrv.h"
#include "platform/DrivePath.h"
#include "platform/NormalPath.h"

using namespace engine;

namespace {

// The file-system mapping and back gives the same text (but the drive letter's case).
void checkSameFileAsJudged(const std::string& path) {
    auto posix = platform::posixFromDrive(path);
    if (!posix)
        return;  // names nothing on this system
    std::string judged = path;
    judged[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(judged[0])));
    fuzzcheck::check(platform::driveFromPosix(*posix) == judged, "opens another path", path);
}

struct Session {
    platform::EventLoop loop;
    TFtpServer server{loop};
    TFtpCtrlSocket client{loop};
};

}  // namespace

// Input: one flag byte (bit 0 UNC allowed, bit 1 the owner's file-path rule installed), then the
// CWD argument, a line feed, and the file argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session s;
    if (size == 0)
        return 0;
    const bool allowUnc = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t eol = rest.find('\n');
    std::string_view dirArg = rest.substr(0, eol);
    std::string_view fileArg = eol == std::string_view::npos ? "" : rest.substr(eol + 1);

    // The permission check's quick test agrees with the normalising it stands in for.
    for (std::string_view arg : {dirArg, fileArg})
        fuzzcheck::check(platform::needsNormalising(arg) != (platform::normalisePath(arg) == arg),
                         "quick test disagrees", std::string(arg));

    std::string current = "C:\\ftp\\";
    try {
        current = SetCurrentDir(current, Trim(SlashesToBackslashes(dirArg)), allowUnc);
        fuzzcheck::checkEnginePath(current, true);
        fuzzcheck::check(allowUnc || !IsUncPath(current), "UNC directory accepted", current);
        checkSameFileAsJudged(current);
    } catch (const FtpServerException&) {
        current = "C:\\ftp\\";
    }

    s.client.CurrentDir = current;
    s.client.AllowUnc = allowUnc;
    s.server.OnBuildFilePath =
        (data[0] & 2) ? TFtpSrvBuildFilePathEvent(ownerBuildFilePath) : TFtpSrvBuildFilePathEvent();
    try {
        std::string path = s.server.ResolveFilePath(s.client, current, std::string(fileArg));
        fuzzcheck::checkEnginePath(path, false);
        fuzzcheck::check(allowUnc || !IsUncPath(path), "UNC file accepted", path);
        checkSameFileAsJudged(path);
    } catch (const FtpServerException&) {
    }
    return 0;
}
