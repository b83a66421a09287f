// The dialog "New user": "Username", "Password" (with the generator), "Real name", "Email
// address", "Home directory" (with a folder chooser) and "Group" (the groups and the empty
// entry, preselected). "Save" runs the new-account checks, asking about a missing home
// directory, a blank password and an existing name; a refusal keeps the dialog open.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

namespace app {
class Owner;
}

namespace gui {

class NewUserDialog : public QDialog {
    Q_OBJECT
public:
    NewUserDialog(app::Owner& owner, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* realNameField() const { return realName_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* homeField() const { return home_; }
    QComboBox* groupChoice() const { return group_; }
    void save();

private:
    app::Owner& owner_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* realName_;
    QLineEdit* email_;
    QLineEdit* home_;
    QComboBox* group_;
};

// A folder chooser titled "Choose a home directory" starting at `start`; "" when cancelled.
QString chooseHomeDirectory(QWidget* parent, const QString& start);

}  // namespace gui
