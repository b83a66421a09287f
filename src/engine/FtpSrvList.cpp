// LIST and NLST: the current directory's listing, made as it is sent like a download.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/FtpSrv.h"
#include "engine/FtpSrvFormat.h"
#include "engine/FtpSrvStream.h"
#include "engine/FtpSrvXfer.h"
#include "platform/DrivePath.h"

namespace engine {

namespace {

// Read on each open, this decides whether a LIST line shows the time of day or the year.
int currentLocalYear() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

}  // namespace

// Every entry in the file system's own order. LIST leaves hidden entries out; "." and ".."
// are listed everywhere but at the root. An empty result names the pattern " not found".
TFtpListingStream::TFtpListingStream(const std::string& dir, bool detailed, TFtpListFilter filter)
    : dir_(dir), detailed_(detailed), filter_(std::move(filter)) {
    auto posix = platform::posixFromDrive(dir);
    // If the directory has no POSIX form, root_ is false and "." and ".." are listed.
    root_ = posix && *posix == "/";
    // A directory that cannot be opened makes the constructor throw.
    open();
}

void TFtpListingStream::open() {
    year_ = currentLocalYear();
    // search_ is replaced only after the open succeeds. A failed reopen throws and leaves the
    // earlier search and counters as they were.
    auto search = std::make_unique<platform::DirSearch>();
    if (int err = search->open(dir_))
        throw FtpServerException("Cannot open directory " + dir_ + ": " + platform::errorText(err));
    search_ = std::move(search);
    line_.clear();
    linePos_ = written_ = entries_ = 0;
    done_ = false;
}

bool TFtpListingStream::nextLine() {
    if (done_)
        return false;
    platform::DirSearch::Entry e;
    while (search_->next(e)) {
        // Every entry read is counted, including skipped ones. Seek uses this count to tell
        // whether reading has begun.
        ++entries_;
        if (root_ && (e.name == "." || e.name == ".."))
            continue;
        // Hidden names are dropped only for LIST. NLST shows them.
        if (detailed_ && isHiddenName(e.name))
            continue;
        if (filter_ && !filter_(e.name, e.info.kind == platform::EntryKind::Directory))
            continue;
        if (!detailed_) {
            line_.assign(e.name).append("\r\n");
        } else {
            ListEntry entry;
            entry.name = std::move(e.name);
            entry.directory = e.info.kind == platform::EntryKind::Directory;
            // If the entry's info could not be read, it is shown as writable.
            entry.readOnly = e.infoOk && !(e.info.mode & S_IWUSR);
            entry.size = e.info.size;
            // Consecutive entries with the same mtime reuse the last local-time conversion. The
            // cache is keyed on the mtime value, so it stays correct across reopens.
            if (!lastTimeValid_ || e.info.mtime != lastMtime_) {
                lastTime_ = localDosTime(e.info.mtime);
                lastMtime_ = e.info.mtime;
                lastTimeValid_ = true;
            }
            entry.time = lastTime_;
            line_.clear();
            appendListLine(line_, entry, year_);
        }
        linePos_ = 0;
        // written_ sums the bytes of produced lines, so a value of 0 at the end means no entry
        // passed the filters.
        written_ += line_.size();
        return true;
    }
    const int err = search_->error();
    search_.reset();
    done_ = true;
    // A listing cut short by a read error is never sent as complete.
    if (err)
        throw FtpServerException("Cannot read directory " + dir_ + ": " + platform::errorText(err));
    if (written_ > 0)
        return false;
    // With dir_ "C:\pub\", this line reads "C:\pub\*.* not found". Because done_ is already set,
    // the next call returns false once this line is used up.
    line_ = dir_ + "*.* not found\r\n";
    linePos_ = 0;
    return true;
}

// Lines are copied across buffer boundaries, and linePos_ remembers the unsent rest of a line. A
// 25-character line with len 10 goes out as 10, 10, then 5 plus the start of the next line. A
// return of 0 means the listing is finished.
size_t TFtpListingStream::Read(char* buf, size_t len) {
    size_t n = 0;
    while (n < len) {
        if (linePos_ == line_.size() && !nextLine())
            break;
        const size_t k = std::min(len - n, line_.size() - linePos_);
        std::memcpy(buf + n, line_.data() + linePos_, k);
        n += k;
        linePos_ += k;
    }
    return n;
}

void TFtpListingStream::Write(const char*, size_t) {
    throw FtpServerException("A directory listing cannot be written");
}

void TFtpListingStream::Seek(int64_t offset) {
    if (offset != 0)
        throw FtpServerException("A directory listing can only start again");
    // Rewinding a stream that is untouched since open does nothing. This keeps the Seek(0) in
    // listCommand from opening the directory a second time.
    if (entries_ > 0 || done_ || linePos_ > 0)
        open();
}

static void listCommand(TFtpServer& s, TFtpCtrlSocket& Client, TFtpString& Params,
                        TFtpString& Answer, bool detailed) {
    const char* name = detailed ? "LIST" : "NLST";
    // The busy check comes before anything changes, so a refusal leaves the current stream alone.
    if (TFtpTransfer::refuseWhileBusy(Client, name, Answer))
        return;
    TFtpTransfer t(s, Client);
    try {
        if (Client.XferStream) {
            // The old stream is dropped so that OnBuildDirectory can supply its own. If it does,
            // the engine's listing is skipped entirely.
            Client.XferStream.reset();
            Client.StreamOpenedByEngine = false;
        }
        // dir reaches only the hooks. The engine's listing always reads Client.CurrentDir.
        TFtpString dir = SlashesToBackslashes(Params.str());
        if (s.OnBuildDirectory)
            s.OnBuildDirectory(s, Client, dir, detailed);
        if (!Client.XferStream) {
            TFtpListFilter filter;
            if (s.OnFilterDirectory)
                s.OnFilterDirectory(s, Client, Client.CurrentDir, filter);
            auto listing =
                std::make_unique<TFtpListingStream>(Client.CurrentDir, detailed, std::move(filter));
            if (s.OnAlterDirectory) {
                // The hook may rewrite the listing, so it gets the whole of it.
                auto whole = std::make_unique<TFtpMemoryStream>();
                char block[8192];
                // Reading may throw on a directory read error; the catch below turns that into a
                // 451.
                while (size_t n = listing->Read(block, sizeof block))
                    whole->Write(block, n);
                Client.XferStream = std::move(whole);
            } else {
                Client.XferStream = std::move(listing);
            }
            Client.StreamOpenedByEngine = true;
            if (s.OnAlterDirectory)
                s.OnAlterDirectory(s, Client, dir, detailed);
            // The hook may replace or clear the stream. For the memory copy, whose position is at
            // its end after the writes, this rewind makes sending start at the first byte.
            if (Client.XferStream)
                Client.XferStream->Seek(0);
        }
        // The record is made before startSend. If anything throws, clearRecord withdraws it.
        t.record(detailed ? ftpcmdLIST : ftpcmdNLST, "");
        Answer = "150 Opening data connection for directory list.";
        t.startSend();
    } catch (const std::exception& e) {
        t.clearRecord();
        Answer = std::string("451 Failed: ") + e.what() + ".";
    }
}

void TFtpServer::CommandLIST(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdLIST;
    // CmdCode is set before the shared routine runs, so both LIST and NLST are recorded under
    // their own codes.
    listCommand(*this, Client, Params, Answer, true);
}

void TFtpServer::CommandNLST(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdNLST;
    listCommand(*this, Client, Params, Answer, false);
}

}  // namespace engine
