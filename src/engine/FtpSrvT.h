// Types shared by the FTP engine: the bounded hook text, login states, command codes, errors,
// the transfer stream interface, the hook signatures, and the pure text and path routines
// (command-line parsing, current-directory and file-path rules). No sockets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {
class AsyncSocket;
}

namespace engine {

class TFtpServer;
class TFtpCtrlSocket;

using SessionIdType = uint64_t;

// Limits a client can run into, in one place.
namespace limits {
constexpr size_t RcvSize = 2048;           // control line buffer (and transfer block size)
constexpr size_t MaxCommandText = 255;     // longer command lines are refused, never cut
constexpr size_t MaxPendingReply = 65536;  // above this we stop reading commands
constexpr int64_t StallTimeoutMs = 60000;  // full send buffer or waiting close: then abort
constexpr int64_t DataTimeoutMs = 120000;  // a data connection moving no byte: then abort
constexpr int MaxRefusedPass = 3;          // refused PASS before the session is closed
}  // namespace limits

// Hook text: at most 255 characters; a longer text is cut when stored. Replies are built in an
// unbounded one (Unbounded()) so that a long owner answer never loses its final line.
class TFtpString {
public:
    static constexpr size_t MaxLen = 255;

    TFtpString() = default;
    TFtpString(std::string_view s) { assign(s); }
    TFtpString(const char* s) { assign(s); }
    TFtpString(const std::string& s) { assign(s); }
    TFtpString(const TFtpString&) = default;
    // Assignment keeps this text's own limit.
    TFtpString& operator=(const TFtpString& o) {
        if (this != &o)
            assign(o.s_);
        return *this;
    }
    TFtpString& operator=(std::string_view s) { return assign(s); }
    TFtpString& operator=(const char* s) { return assign(s); }
    TFtpString& operator=(const std::string& s) { return assign(s); }

    static TFtpString Unbounded() {
        TFtpString t;
        t.limit_ = std::string::npos;
        return t;
    }

    TFtpString& assign(std::string_view s) {
        s_.assign(s.substr(0, limit_));
        return *this;
    }
    TFtpString& operator+=(std::string_view s) {
        if (s_.size() < limit_)
            s_.append(s.substr(0, limit_ - s_.size()));
        return *this;
    }

    const std::string& str() const { return s_; }
    operator const std::string&() const { return s_; }
    operator std::string_view() const { return s_; }
    const char* c_str() const { return s_.c_str(); }
    size_t size() const { return s_.size(); }
    size_t length() const { return s_.size(); }
    bool empty() const { return s_.empty(); }
    void clear() { s_.clear(); }
    char operator[](size_t i) const { return s_[i]; }
    size_t limit() const { return limit_; }

    friend bool operator==(const TFtpString& a, std::string_view b) { return a.s_ == b; }
    friend bool operator==(const TFtpString& a, const TFtpString& b) { return a.s_ == b.s_; }
    friend bool operator==(const TFtpString& a, const char* b) { return a.s_ == b; }
    friend std::string operator+(const TFtpString& a, std::string_view b) {
        return a.s_ + std::string(b);
    }
    friend std::string operator+(std::string_view a, const TFtpString& b) {
        return std::string(a) + b.s_;
    }

private:
    std::string s_;
    size_t limit_ = MaxLen;
};

enum TFtpCtrlState {
    ftpcInvalid = 0,
    ftpcWaitingUserCode = 1,
    ftpcWaitingPassword = 2,
    ftpcReady = 3,
    ftpcWaitingAnswer = 4,
};

// The command a session handled last (CmdCode). XMKD and XRMD record MKD and RMD.
enum TFtpCmdType {
    ftpcmdNone = 0,
    ftpcmdPORT,
    ftpcmdSTOR,
    ftpcmdRETR,
    ftpcmdCWD,
    ftpcmdXPWD,
    ftpcmdPWD,
    ftpcmdUSER,
    ftpcmdPASS,
    ftpcmdLIST,
    ftpcmdNLST,
    ftpcmdTYPE,
    ftpcmdSYST,
    ftpcmdQUIT,
    ftpcmdDELE,
    ftpcmdSIZE,
    ftpcmdREST,
    ftpcmdRNFR,
    ftpcmdRNTO,
    ftpcmdMKD,
    ftpcmdRMD,
    ftpcmdABOR,
    ftpcmdPASV,
    ftpcmdNOOP,
    ftpcmdCDUP,
    ftpcmdAPPE,
    ftpcmdSTRU,
    ftpcmdMDTM,
    ftpcmdMODE,
    ftpcmdOVER,
    ftpcmdSTOU,
    ftpcmdFEAT,
};

// Errors raised inside command handlers; dispatch answers "501 " + message.
class FtpServerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EFtpCtrlSocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Source of a download or listing, or target of an upload (XferStream). Errors are thrown
// with a message; the transfer code turns them into its failure replies.
class TFtpStream {
public:
    virtual ~TFtpStream() = default;
    // Up to len bytes; 0 at the end.
    virtual size_t Read(char* buf, size_t len) = 0;
    virtual void Write(const char* buf, size_t len) = 0;
    virtual void Seek(int64_t offset) = 0;
};

// Hook signatures. Every hook gets the server first and (but OnStart/OnStop) the session;
// arguments passed by non-const reference are changeable, the engine uses what is left there.
using TNotifyEvent = std::function<void(TFtpServer& Sender)>;
using TFtpSrvClientConnectEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, int AError)>;
using TFtpSrvClientCommandEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, TFtpString& Keyword,
                       TFtpString& Params, TFtpString& Answer)>;
using TFtpSrvAnswerToClientEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, TFtpString& Answer)>;
using TFtpSrvAuthenticateEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, const TFtpString& UserName,
                       const TFtpString& Password, bool& Authenticated)>;
using TFtpSrvChangeDirectoryEvent = std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client,
                                                       TFtpString& Directory, bool& Allowed)>;
using TFtpSrvBuildDirectoryEvent = std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client,
                                                      TFtpString& Directory, bool Detailed)>;
// Whether a listing shows an entry; asked once per entry, in the directory's order.
using TFtpListFilter = std::function<bool(std::string_view Name, bool IsDirectory)>;
using TFtpSrvFilterDirectoryEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, const TFtpString& Directory,
                       TFtpListFilter& Filter)>;
using TFtpSrvBuildFilePathEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, const TFtpString& Directory,
                       const TFtpString& FileName, TFtpString& NewFileName)>;
using TFtpSrvValidateXferEvent = std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client,
                                                    TFtpString& FilePath, bool& Allowed)>;
using TFtpSrvDeletedEvent = std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client,
                                               const TFtpString& FilePath, int64_t Size)>;
// What a file command the owner allowed came to, once it is carried out or has failed: DELE,
// MKD, RMD, RETR, STOR, APPE, STOU. Reason is empty on success; otherwise why not, for people.
struct TFtpOutcome {
    TFtpCmdType Command;
    std::string Path;
    bool Succeeded;
    std::string Reason;
};
using TFtpSrvOutcomeEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, const TFtpOutcome& Outcome)>;
using TFtpSrvGetProcessingEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, bool& DelayedSend)>;
using TFtpSrvGetUniqueFileNameEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, TFtpString& FileName)>;
using TFtpSrvDataSessionConnectedEvent = std::function<void(
    TFtpServer& Sender, TFtpCtrlSocket& Client, platform::AsyncSocket& Data, int AError)>;
using TFtpSrvDataAvailableEvent =
    std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client, platform::AsyncSocket& Data,
                       char* Buf, int Len, int AError)>;
using TFtpSrvRetrDataSentEvent = std::function<void(TFtpServer& Sender, TFtpCtrlSocket& Client,
                                                    platform::AsyncSocket& Data, int AError)>;

// ---- Command-line parsing (pure) ----

enum class LineCheck { Ok, TooLong, BadChar };

// Turns one received line (without its line end) into Keyword and Params: Telnet IAC bytes
// (255 255 -> 255, 255 x -> dropped), keyword = leading letters and digits upper-cased, Params =
// the rest after blanks. A NUL byte gives BadChar, a command text over 255 characters TooLong;
// Keyword and Params are then left empty.
LineCheck ParseCommandLine(std::string_view line, TFtpString& Keyword, TFtpString& Params);

// Surrounding bytes <= ' ' removed.
std::string Trim(std::string_view s);
// True when s holds a byte below 32 (refused in file and directory arguments).
bool HasControlChar(std::string_view s);

// ---- Path text routines (pure; Windows-style local paths with drive letters) ----

std::string SlashesToBackslashes(std::string_view s);
std::string BackslashesToSlashes(std::string_view s);
bool IsUncPath(std::string_view s);
std::string DrivePart(std::string_view s);

// The path the way the file system reads it (platform::normalisePath): one backslash between
// components, no "." component; ".." is left for the callers' own rules.
std::string NormalisePath(std::string_view path);

// The current directory after applying value (absolute or relative) to currentDir, normalised
// (NormalisePath) before its length is judged. Throws FtpServerException with the
// client-facing message on a refused value.
std::string SetCurrentDir(const std::string& currentDir, const std::string& value, bool allowUnc);

// Step 1 of file-path resolution: slashes to backslashes, "\C:..." loses its leading backslash.
std::string PrepareFileName(std::string_view argument);
// The local path of fileName (already prepared) relative to directory. Throws
// FtpServerException ("No current dir for 'D:'", "Cannot accept UNC path").
std::string ResolveLocalPath(const std::string& directory, const std::string& fileName,
                             bool allowUnc);
// Final guard on any resolved path, the owner's included: the path is normalised, a UNC path is
// refused (unless allowed) and a path with a ".." component becomes the directory itself.
std::string GuardResolvedPath(const std::string& directory, const std::string& path, bool allowUnc);

// The owner's file-path rule, ready to install as OnBuildFilePath: an argument with a
// component ending in a dot resolves to the session's current directory.
void ownerBuildFilePath(TFtpServer& Sender, TFtpCtrlSocket& Client, const TFtpString& Directory,
                        const TFtpString& FileName, TFtpString& NewFileName);

}  // namespace engine
