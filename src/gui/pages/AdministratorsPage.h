// The page "Administrators": the list ("Admin", "Password", "IRC") with "New admin", "Edit
// admin" (or a double-click), "Delete admin" and the two clipboard copies; new and edited
// administrators go through the dialog "Administrator" ("Admin", "Password" with a random
// password, "IRC Admin"; "Okay", "Cancel").
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTreeView>

#include "gui/Page.h"
#include "gui/models/RowsModel.h"

namespace gui {

class AdminDialog : public QDialog {
    Q_OBJECT
public:
    // previousName empty: a new administrator.
    AdminDialog(app::Owner& owner, const std::string& previousName, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* passwordField() const { return password_; }
    QCheckBox* ircBox() const { return irc_; }
    void okay();

private:
    app::Owner& owner_;
    std::string previousName_;
    QLineEdit* name_;
    QLineEdit* password_;
    QCheckBox* irc_;
};

class AdministratorsPage : public Page {
    Q_OBJECT
public:
    explicit AdministratorsPage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;

    RowsModel& model() { return model_; }
    QTreeView* list() const { return list_; }
    AdminDialog* dialog() const { return dialog_; }

    void selectAdmin(const std::string& name);
    void newAdmin();
    void editAdmin();
    void deleteAdmin();
    void copyAdmin();
    void copyAdminAndIrc();

private:
    void refresh();
    void updateActions();
    std::string selected() const;
    void openDialog(const std::string& previousName);

    RowsModel model_;
    QTreeView* list_;
    QList<QAction*> needSelection_;
    QPointer<AdminDialog> dialog_;
};

}  // namespace gui
