#include "policy/SessionCloser.h"

#include <exception>

#include "engine/FtpSrv.h"

namespace policy {

void timeOutSession(engine::TFtpServer& server, engine::SessionIdType id) {
    engine::TFtpCtrlSocket* client = server.FindSession(id);
    if (!client || client->State() != platform::wsConnected)
        return;
    // A transfer it leaves gets its own final reply first (its data has stood still as long).
    server.TimeOutData(*client);
    try {
        client->SendText("220 Session timed out\r\n");
    } catch (const std::exception&) {
        // the connection is failing anyway; the close below ends it
    }
    client->InputStopped = true;
    server.PostCloseRequest(*client);
}

}  // namespace policy
