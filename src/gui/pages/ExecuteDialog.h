// The dialog "Configure what to execute": the program ("Execute", with a browse button) and
// its "Parameters", with the list of placeholders a double-click appends. "Ok" stores both for
// the event, or shows why not (a program that does not exist) and stays open.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <string>

namespace notify {
class NotifySettings;
}

namespace gui {

class ExecuteDialog : public QDialog {
    Q_OBJECT
public:
    ExecuteDialog(notify::NotifySettings& settings, std::string event, QWidget* parent = nullptr);

    QLineEdit* programField() const { return program_; }
    QLineEdit* parametersField() const { return params_; }
    QListWidget* parameterList() const { return list_; }
    void ok();

private:
    notify::NotifySettings& settings_;
    std::string event_;
    QLineEdit* program_;
    QLineEdit* params_;
    QListWidget* list_;
};

}  // namespace gui
