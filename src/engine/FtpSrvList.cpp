// LIST and NLST: the current directory's listing, built in memory and sent like a download.
#include <sys/stat.h>

#include <ctime>

#include "engine/FtpSrv.h"
#include "engine/FtpSrvFormat.h"
#include "engine/FtpSrvStream.h"
#include "engine/FtpSrvXfer.h"
#include "platform/DrivePath.h"

namespace engine {

namespace {

int currentLocalYear() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

// Every entry in the file system's own order. LIST leaves hidden entries out; "." and ".."
// are listed everywhere but at the root. An empty result names the pattern " not found".
void writeDirListing(const std::string& dir, bool detailed, TFtpStream& out) {
    const int year = currentLocalYear();
    const std::string pattern = dir + "*.*";
    platform::DirSearch search;
    if (int err = search.open(dir))
        throw FtpServerException("Cannot open directory " + dir + ": " + platform::errorText(err));
    auto posix = platform::posixFromDrive(dir);
    const bool root = posix && *posix == "/";
    size_t written = 0;
    platform::DirSearch::Entry e;
    std::string line;
    while (search.next(e)) {
        if (root && (e.name == "." || e.name == ".."))
            continue;
        if (!detailed) {
            line = e.name + "\r\n";
        } else {
            if (isHiddenName(e.name))
                continue;
            ListEntry entry;
            entry.name = e.name;
            entry.directory = e.info.kind == platform::EntryKind::Directory;
            entry.readOnly = e.infoOk && !(e.info.mode & S_IWUSR);
            entry.size = e.info.size;
            entry.time = localDosTime(e.info.mtime);
            line = formatListLine(entry, year);
        }
        out.Write(line.data(), line.size());
        written += line.size();
    }
    if (written == 0) {
        line = pattern + " not found\r\n";
        out.Write(line.data(), line.size());
    }
}

}  // namespace

static void listCommand(TFtpServer& s, TFtpCtrlSocket& Client, TFtpString& Params,
                        TFtpString& Answer, bool detailed) {
    const char* name = detailed ? "LIST" : "NLST";
    if (Client.XferKind != ftpcmdNone) {
        Answer = std::string("501 Cannot ") + name + ". Transfer in progress";
        return;
    }
    try {
        if (Client.XferStream) {
            Client.XferStream.reset();
            Client.StreamOpenedByEngine = false;
        }
        TFtpString dir = SlashesToBackslashes(Params.str());
        if (s.OnBuildDirectory)
            s.OnBuildDirectory(s, Client, dir, detailed);
        if (!Client.XferStream) {
            auto listing = std::make_unique<TFtpMemoryStream>();
            writeDirListing(Client.CurrentDir, detailed, *listing);
            Client.XferStream = std::move(listing);
            Client.StreamOpenedByEngine = true;
            if (s.OnAlterDirectory)
                s.OnAlterDirectory(s, Client, dir, detailed);
            if (Client.XferStream)
                Client.XferStream->Seek(0);
        }
        Client.XferPath.clear();
        Client.XferKind = detailed ? ftpcmdLIST : ftpcmdNLST;
        Answer = "150 Opening data connection for directory list.";
        xfer::startSend(s, Client);
    } catch (const std::exception& e) {
        xfer::clearRecord(Client);
        Answer = std::string("451 Failed: ") + e.what() + ".";
    }
}

void TFtpServer::CommandLIST(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdLIST;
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
