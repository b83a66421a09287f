#include "gui/PopUps.h"

#include <QGuiApplication>
#include <QScreen>

#include "config/Settings.h"
#include "config/SettingsStore.h"

namespace gui {

namespace {

const char* const kColor1 = "popup color 1";
const char* const kColor2 = "popup color 2";
const char* const kSeconds = "popup seconds";
const char* const kCascade = "popup cascade";

notify::PopupRect popupRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

notify::PopupAppearance loadPopupAppearance(const config::SettingsStore& store) {
    notify::PopupAppearance a;
    if (const auto c = notify::parseColor(store.readString(config::kTarnbyFtp, kColor1)))
        a.color1 = *c;
    if (const auto c = notify::parseColor(store.readString(config::kTarnbyFtp, kColor2)))
        a.color2 = *c;
    const auto seconds = store.findInteger(config::kTarnbyFtp, kSeconds);
    if (seconds && *seconds >= notify::kMinPopupSeconds && *seconds <= notify::kMaxPopupSeconds)
        a.seconds = *seconds;
    if (const auto cascade = store.findBool(config::kTarnbyFtp, kCascade))
        a.cascade = *cascade;
    return a;
}

void storePopupAppearance(config::SettingsStore& store, const notify::PopupAppearance& a) {
    store.writeString(config::kTarnbyFtp, kColor1, notify::formatColor(a.color1));
    store.writeString(config::kTarnbyFtp, kColor2, notify::formatColor(a.color2));
    store.writeInteger(config::kTarnbyFtp, kSeconds, a.seconds);
    store.writeBool(config::kTarnbyFtp, kCascade, a.cascade);
}

PopUps::~PopUps() {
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
