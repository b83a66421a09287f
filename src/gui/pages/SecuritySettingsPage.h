// The settings page "Security": "Enforce accounts" (switching it off asks first), the user
// limit, and the group "Hammering" (connections in a period from one address ban it for good;
// the timed ban is shown but not offered).
#pragma once

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/Page.h"
#include "gui/SettingControls.h"

namespace gui {

class SecuritySettingsPage : public Page {
    Q_OBJECT
public:
    explicit SecuritySettingsPage(Shell& shell, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHammering();
    void load();
    void updateEnabled();

    QCheckBox* enforce_;
    QCheckBox* maxUsersOn_;
    QSpinBox* maxUsers_;
    SettingCheckBox* antiHammer_;
    SettingSpinBox* connections_;
    SettingSpinBox* seconds_;
};

}  // namespace gui
