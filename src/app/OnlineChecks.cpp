/*
 * Runs the two internet steps of the deferred start-up as a chain. Each step reads its URL from
 * the live settings and, when that URL is empty, goes straight to its continuation. Otherwise it
 * hands the request to its own HttpGet with the shared limits. The callback applies the result,
 * then calls the continuation, so in run the update check starts only after the address step has
 * finished.
 */
#include "app/OnlineChecks.h"

#include "publish/Discovery.h"

namespace app {

OnlineChecks::OnlineChecks(platform::EventLoop& loop, config::LiveSettings& settings,
                           ServerLifecycle& lifecycle, config::NewsList& news, Desktop& desktop)
    : settings_(settings),
      lifecycle_(lifecycle),
      news_(news),
      desktop_(desktop),
      address_(loop),
      update_(loop) {}

std::string OnlineChecks::url(config::setting::Id id) const {
    return std::get<std::string>(settings_.get(id));
}

void OnlineChecks::run() {
    const config::Settings& s = settings_.values();
    const bool update = s.checkForUpdate;
    // The update switch is captured when run is called, so changing it while the address request
    // is pending does not change whether the check follows.
    auto next = [this, update] {
        if (update)
            checkForUpdate();
    };
    if (s.getIP)
        discoverPublicAddress(next);
    else
        next();
}

void OnlineChecks::discoverPublicAddress(std::function<void()> then) {
    const config::Settings& s = settings_.values();
    const std::string echo = url(config::setting::IpEchoUrl);
    // A saved address is kept as it is.
    if (echo.empty() || (s.saveHost && !s.host.empty())) {
        if (then)
            then();
        return;
    }
    address_.start(
        echo,
        [this, then](const platform::HttpResult& result) {
            // A failed request or a body with no echoed address leaves the host and the status
            // text alone, but the continuation still runs, so an address failure never skips the
            // update check.
            if (result.ok) {
                if (const std::optional<std::string> address =
                        publish::echoedAddress(result.body)) {
                    lifecycle_.setHost(*address);
                    desktop_.showStatusText(1,
                                            "Server: " + *address + ":" + settings_.values().port);
                }
            }
            if (then)
                then();
        },
        limits);
}

void OnlineChecks::checkForUpdate(std::function<void()> then) {
    const std::string file = url(config::setting::UpdateUrl);
    if (file.empty()) {
        if (then)
            then();
        return;
    }
    update_.start(
        file,
        [this, then](const platform::HttpResult& result) {
            const std::optional<uint64_t> offered =
                result.ok ? publish::updateVersion(result.body) : std::nullopt;
            // The news item and the new OnlineVersion are written only when announceUpdate accepts
            // the offered number against the stored OnlineVersion and this build's compact
            // version. The stored number is what that comparison reads next time.
            if (offered &&
                publish::announceUpdate(
                    *offered, std::get<std::string>(settings_.get(config::setting::OnlineVersion)),
                    config::compactVersion())) {
                news_.addNewsItem(publish::kUpdateTitle,
                                  std::string(publish::kUpdateText) + publish::kProductSite);
                settings_.set(config::setting::OnlineVersion, std::to_string(*offered));
            }
            if (then)
                then();
        },
        limits);
}

}  // namespace app
