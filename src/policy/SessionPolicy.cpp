/*
 * Builds the session policy's parts from shared dependencies and wires them into the server:
 * install adds an activity touch as a command step, lets each part add its steps or set engine
 * hooks, then installs the chains, and tick runs the one-second expiries.
 */
#include "policy/SessionPolicy.h"

#include "engine/FtpSrv.h"
#include "policy/HammerTable.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
using engine::TFtpString;

SessionPolicy::SessionPolicy(PolicyDeps deps, PolicyHost& host)
    : hammer_(deps.hammer),
      clock_(deps.clock),
      protocolLog_(deps.logs, host),
      idleTimeout_(deps.idle, deps.users, deps.clock),
      admission_(deps, host),
      login_(deps, host, replyLines_, idleTimeout_),
      ratioQuota_(RatioQuotaDeps{deps.online, deps.clock, deps.logs, deps.users, replyLines_}),
      validation_(deps, host, ratioQuota_),
      site_(deps) {}

void SessionPolicy::install(TFtpServer& server) {
    hooks_.command.add(SessionHooks::CommandStep::Activity,
                       [this](TFtpServer&, TFtpCtrlSocket& client, TFtpString&, TFtpString&,
                              TFtpString&) { touch(client, clock_); });
    replyLines_.install(hooks_);
    protocolLog_.install(hooks_);
    idleTimeout_.install(server, hooks_);
    admission_.install(hooks_);
    login_.install(server, hooks_);
    validation_.install(server);
    site_.install(server, hooks_);
    ratioQuota_.install(server);
    // Installed last, after every part above has added its steps to hooks_.
    hooks_.install(server);
}

void SessionPolicy::tick() {
    hammer_.expire();
    idleTimeout_.tick();
    login_.tick();
}

}  // namespace policy
