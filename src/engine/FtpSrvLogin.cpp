// Login, current directory and the small session commands: USER, PASS, CWD, CDUP, PWD, XPWD,
// NOOP, QUIT and OVER.
#include "engine/FtpSrv.h"
#include "engine/FtpSrvXfer.h"

namespace engine {

void TFtpServer::CommandUSER(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    Client.CmdCode = ftpcmdUSER;
    // A transfer belongs to the login that started it: it ends (with its own final reply)
    // before the name changes, so its records and its pacing stay with that login.
    TFtpTransfer(*this, Client).cancel("Logged out");
    Client.UserName = Trim(Params.str());
    Client.FtpState = ftpcWaitingPassword;  // also logs out a logged-in session
    Client.RenameFrom.clear();              // a new user must not inherit a pending rename
    Answer = "331 Password required for " + Client.UserName + ".";
}

void TFtpServer::CommandPASS(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (Client.FtpState != ftpcWaitingPassword) {
        Answer = "503 Login with USER first.";
        return;
    }
    Client.CmdCode = ftpcmdPASS;
    Client.PassWord = Trim(Params.str());
    bool Authenticated = true;
    if (OnAuthenticate) {
        const TFtpString user = Client.UserName, pass = Client.PassWord;
        OnAuthenticate(*this, Client, user, pass, Authenticated);
    }
    if (Authenticated) {
        Client.FtpState = ftpcReady;
        Client.SetCurrentDir(Client.HomeDirectory);
        Answer = "230 User " + Client.UserName + " logged in.";
        return;
    }
    Client.FtpState = ftpcWaitingUserCode;
    Answer = "530 Login incorrect.";
    if (++Client.RefusedPass >= limits::MaxRefusedPass) {
        // Guessing passwords ends here: nothing more is read, the 530 goes out, then close.
        Client.InputStopped = true;
        PostCloseRequest(Client);
    }
}

void TFtpServer::changeDir(TFtpCtrlSocket& Client, TFtpString& Params, TFtpString& Answer) {
    const std::string oldDir = Client.CurrentDir;
    try {
        if (HasControlChar(Params.str()))
            throw FtpServerException("Invalid directory name syntax");
        Client.SetCurrentDir(Trim(SlashesToBackslashes(Params.str())));
    } catch (const FtpServerException& e) {
        Client.CurrentDir = oldDir;
        Answer = std::string("501 CWD failed. ") + e.what();
        return;
    }
    bool Allowed = true;
    if (OnChangeDirectory) {
        TFtpString dir = Client.CurrentDir;
        try {
            OnChangeDirectory(*this, Client, dir, Allowed);
        } catch (const FtpServerException& e) {
            // A refusal with its own reason ("Directory not found").
            Client.CurrentDir = oldDir;
            Answer = std::string("501 CWD failed. ") + e.what();
            return;
        } catch (...) {
            Client.CurrentDir = oldDir;
            throw;
        }
    }
    if (!Allowed) {
        Client.CurrentDir = oldDir;
        Answer = "501 CWD failed. No permission";
        return;
    }
    Answer = "250 CWD command successful. \"" + BackslashesToSlashes(Client.CurrentDir) +
             "\" is current directory.";
}

void TFtpServer::CommandCWD(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                            TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdCWD;
    changeDir(Client, Params, Answer);
}

void TFtpServer::CommandCDUP(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdCDUP;
    Params = "..";
    changeDir(Client, Params, Answer);
}

void TFtpServer::CommandPWD(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdPWD;
    Answer = "257 \"/" + BackslashesToSlashes(Client.CurrentDir) + "\" is current directory.";
}

void TFtpServer::CommandXPWD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                             TFtpString& Answer) {
    CommandPWD(Client, Keyword, Params, Answer);
    if (Client.CmdCode == ftpcmdPWD)
        Client.CmdCode = ftpcmdXPWD;
}

void TFtpServer::CommandNOOP(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    Client.CmdCode = ftpcmdNOOP;
    Answer = "200 Ok. Parameter was '" + Params + "'.";
}

void TFtpServer::CommandQUIT(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    Client.CmdCode = ftpcmdQUIT;
    Answer = "221 Goodbye.";
    PostCloseRequest(Client);
}

void TFtpServer::CommandOVER(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    try {
        Client.Shutdown(0);
    } catch (const std::exception&) {
        // already half-closed: nothing more to read anyway
    }
    // Discard what the socket still holds, bounded so a flooding client cannot keep us here.
    char scratch[1024];
    for (int i = 0; i < 1024 && Client.Receive(scratch, sizeof scratch) > 0; ++i) {
    }
    Client.InputStopped = true;
    Answer = "500 Command too long";
    PostCloseRequest(Client);
}

}  // namespace engine
