// One page of the main window: a widget shown beside the navigation list. Pages read the
// owner's tables through models and turn the owner's actions into owner calls; the window tells
// them when something they may show has changed.
#pragma once

#include <QWidget>

#include "app/Desktop.h"

namespace app {
class Owner;
}

namespace gui {

// What a page may ask of the window around it.
class Shell {
public:
    virtual ~Shell() = default;
    virtual app::Owner& owner() = 0;
    // Panels 1 to 3 name themselves until the next status tick.
    virtual void showStatusBarPlaces() = 0;
};

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(Shell& shell, QWidget* parent = nullptr) : QWidget(parent), shell_(shell) {}

    // A table changed (calls come batched, at most a few times a second).
    virtual void tableChanged(app::Table) {}
    // The server went on or off line, or a status value changed.
    virtual void serverStatusChanged() {}
    // The one-second status tick.
    virtual void statusTick() {}
    // A new line in one of the logs' views.
    virtual void logLine(logging::ActivityLog::Kind, const std::string&) {}
    // An IRC bot connected, logged in or out; a new line in its raw or server log.
    virtual void ircStateChanged(app::IrcBot) {}
    virtual void ircLogLine(app::IrcBot, const std::string&) {}

protected:
    Shell& shell() { return shell_; }
    app::Owner& owner() { return shell_.owner(); }

private:
    Shell& shell_;
};

}  // namespace gui
