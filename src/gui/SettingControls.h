// Controls bound to one row of the settings table: each shows the owner's value and stores
// every change at once through the owner's one call for it. A page calls load() when shown,
// so a value another writer changed (the IRC bot, the start-up) is what the control shows.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>

#include "config/Settings.h"

namespace app {
class Owner;
}

namespace gui {

class SettingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    SettingCheckBox(app::Owner& owner, config::setting::Id id, const QString& caption);
    void load();

private:
    app::Owner& owner_;
    config::setting::Id id_;
};

// An integer row; the spin box's range is the row's.
class SettingSpinBox : public QSpinBox {
    Q_OBJECT
public:
    SettingSpinBox(app::Owner& owner, config::setting::Id id);
    void load();

private:
    app::Owner& owner_;
    config::setting::Id id_;
};

// A text row, stored at every edit.
class SettingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    SettingLineEdit(app::Owner& owner, config::setting::Id id);
    void load();

private:
    app::Owner& owner_;
    config::setting::Id id_;
};

}  // namespace gui
