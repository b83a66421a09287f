// The text advertising file as the owner runs it: "Enable text advertising" with its checks,
// the ten-second timer, the preview, and the "Text Advertise" services row. The template and
// the file name are settings (stored, so headless mode runs it from them).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/Desktop.h"
#include "app/Services.h"
#include "config/LiveSettings.h"
#include "platform/EventLoop.h"
#include "publish/TextAdvert.h"

namespace app {

class TextAdvertising {
public:
    TextAdvertising(platform::EventLoop& loop, config::LiveSettings& settings, Services& services,
                    Desktop& desktop, std::function<publish::StatusValues()> values);
    ~TextAdvertising();
    TextAdvertising(const TextAdvertising&) = delete;
    TextAdvertising& operator=(const TextAdvertising&) = delete;

    // The check box: ticking checks the file name (the message is shown and the box unticked
    // when it cannot be used) and starts the timer; unticking stops it. The setting is stored.
    // Returns the problem shown, if any (the window then puts the focus on the file field).
    std::optional<std::string> setEnabled(bool on);
    // The file setting as chosen in a file dialog (".txt" added when the name has none).
    void chooseFile(const std::string& chosen);
    // The text the next tick would write, without writing it.
    std::string preview() const;
    bool running() const { return timer_ != 0; }
    // One tick now (the timer's; public for tests).
    void tick();

private:
    void stopTimer();

    platform::EventLoop& loop_;
    config::LiveSettings& settings_;
    Services& services_;
    Desktop& desktop_;
    std::function<publish::StatusValues()> values_;
    publish::TextAdvertiser writer_;
    platform::EventLoop::TimerId timer_ = 0;
};

}  // namespace app
