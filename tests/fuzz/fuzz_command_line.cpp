// Command lines from the network: the line parser, then dispatch on a logged-in session of a
// real TFtpServer over a loopback connection. The owner's hooks confine every command to a
// scratch directory and check what they are handed: every path normalised, every reply one
// well-formed reply. PORT and PASV are answered by the harness (no data connections here; their
// arguments have a target of their own).
#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "EnginePathCheck.h"
#include "FuzzCheck.h"
#include "engine/FtpSrv.h"

using namespace engine;

namespace {

constexpr size_t kMaxLines = 32;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One reply: lines joined by CR LF, the last "ddd" or "ddd text", a first line "ddd-" of the same
// code when there are more.
void checkReply(std::string_view reply) {
    for (size_t i = 0; i < reply.size(); ++i)
        fuzzcheck::check(reply[i] != '\n' || (i > 0 && reply[i - 1] == '\r'), "bare LF in reply",
                         reply);
    size_t lastStart = reply.rfind("\r\n");
    lastStart = lastStart == std::string_view::npos ? 0 : lastStart + 2;
    std::string_view last = reply.substr(lastStart);
    fuzzcheck::check(last.size() >= 3 && isDigit(last[0]) && isDigit(last[1]) && isDigit(last[2]) &&
                         (last.size() == 3 || last[3] == ' '),
                     "final reply line malformed", reply);
    if (lastStart != 0)
        fuzzcheck::check(reply.substr(0, 3) == last.substr(0, 3) && reply[3] == '-',
                         "multi-line reply malformed", reply);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

struct Harness {
    platform::EventLoop loop;
    TFtpServer server{loop};
    std::string root;       // scratch directory, POSIX
    std::string rootDrive;  // the same in drive form, with its backslash
    bool changed = true;    // the scratch tree needs laying out again

    Harness() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnby-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        root = tmpl;
        rootDrive = "C:" + SlashesToBackslashes(root) + "\\";
        std::atexit([] { ::nftw(instance().root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); });
        install();
        server.Addr = "127.0.0.1";
        server.Port = "0";
        server.StartListening();
    }

    static Harness& instance() {
        static Harness h;
        return h;
    }

    void layOut() {
        if (!changed)
            return;
        ::nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        ::mkdir(root.c_str(), 0700);
        ::mkdir((root + "/pub").c_str(), 0700);
        ::mkdir((root + "/pub/sub").c_str(), 0700);
        if (FILE* f = std::fopen((root + "/pub/a.txt").c_str(), "w")) {
            std::fputs("abc\n", f);
            std::fclose(f);
        }
        changed = false;
    }

    // Inside the scratch directory (the directory itself included).
    bool inside(std::string_view path) const {
        return path.substr(0, rootDrive.size()) == rootDrive ||
               path == std::string_view(rootDrive).substr(0, rootDrive.size() - 1);
    }

    void install() {
        server.OnAuthenticate = [this](TFtpServer&, TFtpCtrlSocket& c, const TFtpString& user,
                                       const TFtpString&, bool& ok) {
            ok = user == "fuzz";
            c.HomeDirectory = rootDrive;
        };
        server.OnClientCommand = [](TFtpServer&, TFtpCtrlSocket&, TFtpString& keyword, TFtpString&,
                                    TFtpString& answer) {
            if (keyword == "PORT" || keyword == "PASV")
                answer = "502 Not in this harness.";
        };
        server.OnAnswerToClient = [](TFtpServer&, TFtpCtrlSocket&, TFtpString& answer) {
            checkReply(answer.str());
        };
        server.OnBuildFilePath = ownerBuildFilePath;
        server.OnChangeDirectory = [this](TFtpServer&, TFtpCtrlSocket&, TFtpString& dir,
                                          bool& allowed) {
            fuzzcheck::checkEnginePath(dir.str(), true);
            allowed = inside(dir.str());
        };
        auto judge = [this](bool changes) {
            return [this, changes](TFtpServer&, TFtpCtrlSocket&, TFtpString& path, bool& allowed) {
                fuzzcheck::checkEnginePath(path.str(), false);
                allowed = inside(path.str());
                changed = changed || (allowed && changes);
            };
        };
        server.OnMakeDirectory = judge(true);
        server.OnValidateDele = judge(true);
        server.OnValidateRmd = judge(true);
        server.OnValidateRnFr = judge(false);
        server.OnValidateRnTo = judge(true);
        server.OnValidatePut = judge(true);
        server.OnValidateGet = judge(false);
        server.OnValidateSize = judge(false);
    }

    int connectClient() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server.ListenPort()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            std::abort();
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    }

    static void drain(int fd) {
        char buf[4096];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
    }
};

}  // namespace

// Input: command lines separated by LF (a CR before it is dropped, as the line reader does),
// run after USER fuzz / PASS fuzz.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = Harness::instance();
    h.layOut();
    int fd = h.connectClient();
    for (int i = 0; i < 200 && h.server.SessionCount() == 0; ++i)
        h.loop.runOnce(10);
    fuzzcheck::check(h.server.SessionCount() == 1, "session not accepted", "");
    const SessionIdType id = h.server.SessionAt(0)->SessionId;

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view lines[kMaxLines + 2] = {"USER fuzz", "PASS fuzz"};
    size_t count = 2;
    while (!text.empty() && count < kMaxLines + 2) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines[count++] = line;
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    }
    for (size_t i = 0; i < count; ++i) {
        TFtpCtrlSocket* session = h.server.FindSession(id);
        if (!session)
            break;
        h.server.DispatchLine(*session, lines[i]);
        if ((session = h.server.FindSession(id)))
            fuzzcheck::checkEnginePath(session->CurrentDir, true);
        h.loop.runOnce(0);
        Harness::drain(fd);
    }

    ::close(fd);
    for (int i = 0; i < 500 && h.server.SessionCount() != 0; ++i)
        h.loop.runOnce(10);
    fuzzcheck::check(h.server.SessionCount() == 0, "session outlived its connection", "");
    return 0;
}
