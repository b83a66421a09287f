// The program's pop-up component on the desktop: asks the screen for the taskbar's side and
// the work area, lets the component place each new pop-up, and shows it in its own window.
// Pop-ups still open when this goes are closed with it.
#pragma once

#include <QList>
#include <QPointer>
#include <string>

#include "gui/FrmMSNPopUp.h"
#include "notify/MSNPopUp.h"

namespace app {
class Owner;
}
namespace config {
struct PopupAppearance;
}

namespace gui {

// The stored appearance as the pop-ups use it; a value out of range keeps its initial one.
notify::PopupAppearance popupAppearance(const config::PopupAppearance& stored);
// Stores what the "Popups" dialog accepted through the owner's settings.
void storePopupAppearance(app::Owner& owner, const notify::PopupAppearance& appearance);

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
