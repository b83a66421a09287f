// The notification-area icon: online and offline pictures and the menu "Turn server on"/"Turn
// server off", "Restore", "Exit". The menu exists (and is tested) also where no notification
// area is available; the icon is shown only where one is.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace gui {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    // Pictures and the toggle entry's text follow the server.
    void setState(const QString& toggleText, const QIcon& picture);
    void setToolTip(const QString& text) { icon_.setToolTip(text); }
    // A balloon message where the notification area shows them.
    void showMessage(const QString& title, const QString& text);

    bool available() const;
    QMenu& menu() { return menu_; }
    QAction* toggleAction() const { return toggle_; }
    QAction* restoreAction() const { return restore_; }
    QAction* exitAction() const { return exit_; }

Q_SIGNALS:
    void toggleRequested();
    void restoreRequested();
    void exitRequested();

private:
    QSystemTrayIcon icon_;
    QMenu menu_;
    QAction* toggle_;
    QAction* restore_;
    QAction* exit_;
};

}  // namespace gui
