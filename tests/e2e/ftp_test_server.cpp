// The FTP engine alone, with a test owner, for the end-to-end transfer tests and benchmarks:
// one account, every command allowed, each download block released as soon as the previous
// one has left the send buffer. Listens on 127.0.0.1, port 0; the port is the first line
// printed.
//
//   ftp_test_server --home DIR --user U --pass P [--pasv-start N --pasv-size N] [--pasv-ip A]
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/FtpSrv.h"
#include "platform/DrivePath.h"
#include "platform/EventLoop.h"

int main(int argc, char** argv) {
    std::string home, user, pass, pasvIp;
    int pasvStart = 0, pasvSize = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--home")
            home = v;
        else if (k == "--user")
            user = v;
        else if (k == "--pass")
            pass = v;
        else if (k == "--pasv-start")
            pasvStart = std::stoi(v);
        else if (k == "--pasv-size")
            pasvSize = std::stoi(v);
        else if (k == "--pasv-ip")
            pasvIp = v;
    }
    if (home.empty() || user.empty()) {
        std::fprintf(stderr, "usage: %s --home DIR --user U --pass P\n", argv[0]);
        return 2;
    }
    std::string homeDrive = platform::driveFromPosix(home);
    if (homeDrive.back() != '\\')
        homeDrive += '\\';

    platform::EventLoop loop;
    loop.watchSignals({SIGINT, SIGTERM}, [&](int) { loop.quit(); });
    engine::TFtpServer server(loop);
    server.Addr = "127.0.0.1";
    server.Port = "0";
    server.Banner = "220 Tarnby test server";
    server.PasvIpAddr = pasvIp;
    server.SetPasvPortRangeStart(pasvStart);
    server.SetPasvPortRangeSize(pasvSize);
    server.OnAuthenticate = [&](engine::TFtpServer&, engine::TFtpCtrlSocket& c,
                                const engine::TFtpString& u, const engine::TFtpString& p,
                                bool& ok) {
        ok = u.str() == user && p.str() == pass;
        if (ok)
            c.HomeDirectory = homeDrive;
    };
    server.OnBuildFilePath = engine::ownerBuildFilePath;
    server.OnRetrDataSent = [](engine::TFtpServer& s, engine::TFtpCtrlSocket& c,
                               platform::AsyncSocket& data, int) { s.PostSendNextChunk(c, data); };
    server.StartListening();
    std::printf("%d\n", server.ListenPort());
    std::fflush(stdout);
    loop.run();
    return 0;
}
