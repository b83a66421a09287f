/*
 * Runs the text advertising file. setEnabled stores the choice, checks the file name and starts a
 * repeating timer. Each tick hands the file, the template and fresh status values to writer_, and
 * stops the timer once the setting is off or the writer answers Stop. writer_'s reports and the
 * stop message go to the desktop.
 */
#include "app/TextAdvertising.h"

#include <utility>

namespace app {

TextAdvertising::TextAdvertising(platform::EventLoop& loop, config::LiveSettings& settings,
                                 Services& services, Desktop& desktop,
                                 std::function<publish::StatusValues()> values)
    : loop_(loop),
      settings_(settings),
      services_(services),
      desktop_(desktop),
      values_(std::move(values)) {
    writer_.OnReport = [this](const std::string& text) { desktop_.message(text); };
}

TextAdvertising::~TextAdvertising() {
    stopTimer();
}

std::optional<std::string> TextAdvertising::setEnabled(bool on) {
    // Every call begins from a stopped timer and an "Off" row, so ticking the box twice never
    // leaves two timers running.
    stopTimer();
    services_.set(Service::TextAdvertise, false);
    settings_.set(config::setting::TextAdEnable, on);
    if (!on)
        return std::nullopt;
    if (std::optional<std::string> problem =
            publish::textAdFileProblem(settings_.values().textAdFile)) {
        // A bad file name stores the box as unticked again.
        settings_.set(config::setting::TextAdEnable, false);
        desktop_.message(*problem);
        return problem;
    }
    services_.set(Service::TextAdvertise, true);
    timer_ = loop_.addTimer(
        publish::kTextAdPeriodMs, [this] { tick(); }, true);
    return std::nullopt;
}

void TextAdvertising::chooseFile(const std::string& chosen) {
    settings_.set(config::setting::TextAdFile, publish::withTxtExtension(chosen));
}

std::string TextAdvertising::preview() const {
    return publish::textAdContent(
        publish::textAdLines(settings_.values().textAdTemplate, values_()));
}

void TextAdvertising::tick() {
    const config::Settings& s = settings_.values();
    // If the setting was turned off elsewhere, the next tick stops the timer; the services row is
    // not touched here.
    if (!s.textAdEnable) {
        stopTimer();
        return;
    }
    if (writer_.tick(s.textAdFile, s.textAdTemplate, values_()) ==
        publish::TextAdvertiser::Tick::Stop) {
        // Nothing is written any more: say so, and the services row says so too.
        stopTimer();
        services_.set(Service::TextAdvertise, false);
        desktop_.message(publish::kTextAdNoFolder);
    }
}

void TextAdvertising::stopTimer() {
    if (timer_ != 0)
        loop_.cancelTimer(std::exchange(timer_, 0));
}

}  // namespace app
