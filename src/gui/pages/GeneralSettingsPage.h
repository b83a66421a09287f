// The settings page "General": what happens when the program starts, and "Load with windows",
// the desktop's run-at-start entry (written or removed at once).
#pragma once

#include <QCheckBox>

#include "gui/Page.h"
#include "gui/SettingControls.h"

namespace gui {

class GeneralSettingsPage : public Page {
    Q_OBJECT
public:
    explicit GeneralSettingsPage(Shell& shell, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();

    std::vector<SettingCheckBox*> boxes_;
    QCheckBox* loadWithWindows_;
};

}  // namespace gui
