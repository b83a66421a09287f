/*
 * Turns the stored pop-up appearance into the form the pop-up component uses and back into
 * settings, and shows pop-ups on the primary screen. PopUps owns one component that decides where
 * each new pop-up goes. It tracks the windows it opened through guarded pointers, so windows
 * already closed read as null.
 */
#include "gui/PopUps.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/Owner.h"
#include "config/Settings.h"

namespace gui {

namespace {

notify::PopupRect popupRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

notify::PopupAppearance popupAppearance(const config::PopupAppearance& stored) {
    notify::PopupAppearance a;
    if (const auto c = notify::parseColor(stored.color1))
        a.color1 = *c;
    if (const auto c = notify::parseColor(stored.color2))
        a.color2 = *c;
    // A stored duration outside the allowed range, like an unparsable colour above, leaves the
    // default of a fresh appearance in place.
    if (stored.seconds >= notify::kMinPopupSeconds && stored.seconds <= notify::kMaxPopupSeconds)
        a.seconds = stored.seconds;
    a.cascade = stored.cascade;
    return a;
}

void storePopupAppearance(app::Owner& owner, const notify::PopupAppearance& a) {
    using namespace config::setting;
    owner.changeSetting(PopupColor1, notify::formatColor(a.color1));
    owner.changeSetting(PopupColor2, notify::formatColor(a.color2));
    owner.changeSetting(PopupSeconds, int32_t{a.seconds});
    owner.changeSetting(PopupCascade, a.cascade);
}

PopUps::~PopUps() {
    // A window already gone is a null guard, and deleting null does nothing.
    for (const QPointer<TfrmMSNPopUp>& window : windows_)
        delete window.data();
}

bool PopUps::showPopUp(const std::string& title, const std::string& text) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const notify::PopupRect work = popupRect(screen->availableGeometry());
    const auto edge = notify::edgeOfWorkArea(popupRect(screen->geometry()), work);
    const auto placement = component_.place(edge, work);
    if (!placement)
        return false;
    component_.Title = title;
    component_.Text = text;
    auto* window = new TfrmMSNPopUp(*placement, component_, [this] { component_.closed(); });
    // Guards of windows already destroyed are pruned here, so the list does not grow with every
    // pop-up shown.
    windows_.removeAll(nullptr);
    windows_.push_back(window);
    window->show();
    return true;
}

QList<TfrmMSNPopUp*> PopUps::windows() const {
    QList<TfrmMSNPopUp*> open;
    for (const QPointer<TfrmMSNPopUp>& window : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

}  // namespace gui
