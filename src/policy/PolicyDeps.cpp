#include "policy/PolicyDeps.h"

#include "engine/FtpSrv.h"
#include "platform/Clock.h"

namespace policy {

void touch(engine::TFtpCtrlSocket& client, const platform::Clock& clock) {
    client.LastActivityTime = engine::TFtpCtrlSocket::Clock::from_time_t(clock.wallTime());
}

void showConnections(PolicyHost& host, const engine::TFtpServer& server,
                     const PolicySettings& settings) {
    const std::string limit =
        settings.maxUsersOn ? std::to_string(settings.maxUsers) : std::string("unlimited");
    host.showConnections(std::to_string(server.SessionCount()) + " / " + limit);
}

}  // namespace policy
