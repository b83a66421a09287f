// Closing the sessions a new ban hits: every session from the banned address and every session
// whose user name is the banned text. A template so it works on the engine's TFtpServer and on
// small stand-ins in tests.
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

}  // namespace policy
