/*
 * Stamps the session's last activity from the clock's wall time, converted to the engine's clock
 * type.
 */
#include "policy/PolicyDeps.h"

#include "engine/FtpSrv.h"
#include "platform/Clock.h"

namespace policy {

void touch(engine::TFtpCtrlSocket& client, const platform::Clock& clock) {
    client.LastActivityTime = engine::TFtpCtrlSocket::Clock::from_time_t(clock.wallTime());
}

}  // namespace policy
