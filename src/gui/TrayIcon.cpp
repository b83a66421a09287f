/*
 * Owns the notification-area icon and its context menu. Menu picks and clicks on the icon become
 * three request signals, which the window connects to.
 */
#include "gui/TrayIcon.h"

namespace gui {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    toggle_ = menu_.addAction("Turn server on");
    toggle_->setObjectName("trayToggleAction");
    restore_ = menu_.addAction("Restore");
    restore_->setObjectName("trayRestoreAction");
    menu_.addSeparator();
    exit_ = menu_.addAction("Exit");
    exit_->setObjectName("trayExitAction");
    connect(toggle_, &QAction::triggered, this, &TrayIcon::toggleRequested);
    connect(restore_, &QAction::triggered, this, &TrayIcon::restoreRequested);
    connect(exit_, &QAction::triggered, this, &TrayIcon::exitRequested);
    // A single click or a double click on the icon asks for the window back. Other activations,
    // such as a context-menu request, are ignored here.
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    Q_EMIT restoreRequested();
            });
    icon_.setContextMenu(&menu_);
}

void TrayIcon::setState(const QString& toggleText, const QIcon& picture) {
    toggle_->setText(toggleText);
    icon_.setIcon(picture);
    // The icon appears only once a state has been set, and only where a tray exists. setState must
    // therefore run before showMessage can show any balloon.
    if (available())
        icon_.show();
}

void TrayIcon::showMessage(const QString& title, const QString& text) {
    if (available() && icon_.isVisible())
        icon_.showMessage(title, text);
}

bool TrayIcon::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace gui
