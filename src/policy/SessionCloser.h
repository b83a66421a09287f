// Closing sessions: those a new ban hits (a template, so tests can use small stand-ins for the
// engine), and one whose time-out has come. Owns nothing. Called by the owner's ban wiring, the
// login policy and the idle time-out.
#pragma once

#include <string>
#include <vector>

#include "engine/FtpSrvT.h"
#include "policy/IpAddress.h"

namespace policy {

// Server: SessionCount(), SessionAt(i), FindSession(id); the session: GetPeerAddr(), UserName,
// SessionId, Close().
template <class Server>
void closeSessionsMatching(Server& server, const std::string& text) {
    // Ids first: a close may change the session list under the loop.
    std::vector<engine::SessionIdType> hit;
    for (int i = 0; i < server.SessionCount(); ++i) {
        const auto* session = server.SessionAt(i);
        if (session && (sameAddress(session->GetPeerAddr(), text) || session->UserName == text))
            hit.push_back(session->SessionId);
    }
    for (const auto id : hit) {
        if (auto* session = server.FindSession(id))
            session->Close();
    }
}

// A transfer in progress ends first with its own 426 reply; then "220 Session timed out", and the
// session ends once the line has gone out. A session already gone or closing is left as it is.
void timeOutSession(engine::TFtpServer& server, engine::SessionIdType id);

}  // namespace policy
