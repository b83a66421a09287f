// The status page's services rows: each of the IRC bots and the text advertising file is "On"
// or "Off" ("Off" at start). Whoever runs a service sets its row; a change is reported once.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

namespace app {

enum class Service : size_t { IrcAdmin, IrcAdvertise, TextAdvertise };

inline constexpr std::array<const char*, 3> kServiceNames{"IRC Admin", "IRC Advertise",
                                                          "Text Advertise"};

class Services {
public:
    bool isOn(Service service) const { return on_[static_cast<size_t>(service)]; }
    void set(Service service, bool on) {
        bool& row = on_[static_cast<size_t>(service)];
        if (row == on)
            return;
        row = on;
        if (OnChanged)
            OnChanged();
    }

    std::function<void()> OnChanged;

private:
    std::array<bool, kServiceNames.size()> on_{};
};

}  // namespace app
