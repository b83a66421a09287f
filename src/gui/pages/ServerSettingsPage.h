// The settings page "Server": the port and "Apply port", the address to listen on, the
// welcome message, the passive address and port range, the upload speed cap, and the host
// name with "Find my IP on start" and "Save my IP/Domain name". Each field follows its own
// rule in the owner's server lifecycle; the others are stored at every change.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "gui/Page.h"
#include "gui/SettingControls.h"

namespace gui {

class ServerSettingsPage : public Page {
    Q_OBJECT
public:
    explicit ServerSettingsPage(Shell& shell, QWidget* parent = nullptr);

    void serverStatusChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeListening();
    QWidget* makePassive();
    QWidget* makeOthers();
    void load();
    void loadBindList();
    void passiveTextChanged(const QString& text);
    void applyRange();
    void speedCapEdited(const QString& text);

    QLineEdit* port_;
    QComboBox* bind_;
    QPlainTextEdit* welcome_;
    QCheckBox* passiveOn_;
    QLineEdit* passiveIp_;
    QSpinBox* firstPort_;
    QSpinBox* lastPort_;
    QCheckBox* capOn_;
    QLineEdit* cap_;
    SettingLineEdit* host_;
    SettingCheckBox* getIp_;
    SettingCheckBox* saveHost_;
};

}  // namespace gui
