// Lines that go into a session's next reply ("452-..." before "452 Cannot RETR.", or a reply that
// replaces it), so the client always gets one well-formed reply. Owns each session's waiting
// lines; login and the ratio and quota checks add them, its answer hook puts them in.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/FtpSrvT.h"
#include "policy/SessionHooks.h"

namespace policy {

class ReplyLines {
public:
    // Adds its answer and disconnect handlers.
    void install(SessionHooks& hooks);

    // A line to send as the first line of the session's next reply, after those already added.
    void add(engine::SessionIdType session, const std::string& text);
    // The whole next reply, instead of the engine's and of any line added.
    void replaceNext(engine::SessionIdType session, const std::string& reply);

    // The reply about to be sent gets what is waiting for its session.
    void apply(engine::SessionIdType session, engine::TFtpString& answer);
    void forget(engine::SessionIdType session) { pending_.erase(session); }

private:
    struct Pending {
        std::vector<std::string> lines;  // first lines of the next reply
        std::string replacement;         // the whole next reply, when set
    };
    std::unordered_map<engine::SessionIdType, Pending> pending_;
};

}  // namespace policy
