// The program's pop-up component on the desktop: asks the screen for the taskbar's side and
// the work area, lets the component place each new pop-up, and shows it in its own window.
// Pop-ups still open when this goes are closed with it.
#pragma once

#include <QList>
#include <QPointer>
#include <string>

#include "gui/FrmMSNPopUp.h"
#include "notify/MSNPopUp.h"

namespace config {
class SettingsStore;
}

namespace gui {

// The stored appearance ("popup color 1", "popup color 2", "popup seconds", "popup cascade" in
// section "Tarnby FTP"); a value missing or out of range keeps its initial one.
notify::PopupAppearance loadPopupAppearance(const config::SettingsStore& store);
void storePopupAppearance(config::SettingsStore& store, const notify::PopupAppearance& appearance);

class PopUps {
public:
    PopUps() = default;
    ~PopUps();
    PopUps(const PopUps&) = delete;
    PopUps& operator=(const PopUps&) = delete;

    notify::TMSNPopUp& component() { return component_; }
    // Shows one pop-up; false when there is no room for another.
    bool showPopUp(const std::string& title, const std::string& text);
    QList<TfrmMSNPopUp*> windows() const;

private:
    notify::TMSNPopUp component_;
    QList<QPointer<TfrmMSNPopUp>> windows_;
};

}  // namespace gui
