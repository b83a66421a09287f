// The page "Accounts": the account list ("Username", "Password", "Group", "Home dir",
// "Enable") and the account editor take turns. The list's menu edits, makes, deletes, copies,
// exports, imports and bans accounts, and opens the "New user" dialog and the wizard.
#pragma once

#include <QAction>
#include <QPointer>
#include <QStackedWidget>
#include <QTreeView>
#include <functional>

#include "gui/Page.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/AccountEditor.h"
#include "gui/pages/NewUserDialog.h"
#include "gui/pages/WizardDialog.h"

namespace gui {

class AccountsPage : public Page {
    Q_OBJECT
public:
    explicit AccountsPage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;

    RowsModel& model() { return model_; }
    QTreeView* list() const { return list_; }
    AccountEditor* editor() const { return editor_; }
    bool editing() const { return stack_->currentIndex() == 1; }
    NewUserDialog* newUserDialog() const { return newUser_; }
    WizardDialog* wizard() const { return wizard_; }

    // A file name for export (save) or import (open); "" when cancelled. A file dialog unless
    // a test puts its own.
    std::function<QString(bool save)> chooseFile;

    void selectAccount(const std::string& name);
    void editUser();
    void newUser();
    void deleteUser();
    void copyUserInfo();
    void copyUserAndServerInfo();
    void openWizard();
    void exportUser();
    void exportAllUsers();
    void importUsers();
    void banUser();

private:
    void refresh();
    void updateActions();
    std::string selected() const;
    void showList();

    RowsModel model_;
    QStackedWidget* stack_;
    QTreeView* list_;
    AccountEditor* editor_;
    QList<QAction*> needSelection_;
    QPointer<NewUserDialog> newUser_;
    QPointer<WizardDialog> wizard_;
};

}  // namespace gui
