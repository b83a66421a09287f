// The two steps of the deferred start-up that ask the internet: the public address (into the
// host setting) and the update check (a news item, once per version). The requests run on a
// helper thread; their results are applied here on the loop thread, address first. An empty
// URL setting turns its step off; a failure of either changes nothing and shows nothing.
#pragma once

#include <functional>
#include <string>

#include "app/Desktop.h"
#include "app/ServerLifecycle.h"
#include "config/LiveSettings.h"
#include "config/NewsList.h"
#include "platform/HttpGet.h"

namespace app {

class OnlineChecks {
public:
    OnlineChecks(platform::EventLoop& loop, config::LiveSettings& settings,
                 ServerLifecycle& lifecycle, config::NewsList& news, Desktop& desktop);

    // Both steps as the stored settings ("get IP", "check for update") ask, in order.
    void run();
    void discoverPublicAddress(std::function<void()> then = {});
    void checkForUpdate(std::function<void()> then = {});

    platform::HttpLimits limits;  // tests shorten them

private:
    std::string url(config::setting::Id id) const;

    config::LiveSettings& settings_;
    ServerLifecycle& lifecycle_;
    config::NewsList& news_;
    Desktop& desktop_;
    platform::HttpGet address_;
    platform::HttpGet update_;
};

}  // namespace app
