/*
 * Points the engine's four session hooks at the chains of the same name through lambdas that
 * capture this. Each event then runs its chain's handlers in step order, under that chain's
 * failure rule.
 */
#include "policy/SessionHooks.h"

#include "engine/FtpSrv.h"

namespace policy {

void SessionHooks::install(engine::TFtpServer& server) {
    server.OnClientConnect = [this](Server& s, Session& c, int e) { connect(s, c, e); };
    server.OnClientCommand = [this](Server& s, Session& c, Text& keyword, Text& params,
                                    Text& answer) { command(s, c, keyword, params, answer); };
    server.OnAnswerToClient = [this](Server& s, Session& c, Text& text) { answer(s, c, text); };
    server.OnClientDisconnect = [this](Server& s, Session& c, int e) { disconnect(s, c, e); };
}

}  // namespace policy
