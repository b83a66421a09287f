/*
 * Implements the Accounts page. It fills a keyed row model from the owner's account rows and wires
 * each action to a slot. A stacked widget holds the list group at index 0 and the account editor
 * at index 1. Actions that work on the selected account are enabled or disabled together whenever
 * the selection changes. Account operations go through the owner's account admin and ban list, and
 * any refusal is shown in a message. The list is rebuilt when the accounts table changes and
 * whenever the editor closes.
 */
#include "gui/pages/AccountsPage.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include "accounts/AccountExport.h"
#include "app/Owner.h"
#include "gui/Icons.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

AccountsPage::AccountsPage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_({"Username", "Password", "Group", "Home dir", "Enable"}) {
    // The default chooser opens a save dialog titled "Export" when save is true, and an open
    // dialog titled "Import user(s)" otherwise, both with the export filter; a cancelled dialog
    // yields an empty name, which every caller treats as abort.
    chooseFile = [this](bool save) {
        const QString filter = QString(accounts::kExportFilter);
        return save ? QFileDialog::getSaveFileName(this, "Export", QString(), filter)
                    : QFileDialog::getOpenFileName(this, "Import user(s)", QString(), filter);
    };
    list_ = makeListView(&model_, "accountList");
    // Only the first four columns get fixed widths; "Enable" keeps its default width.
    list_->setColumnWidth(0, 150);
    list_->setColumnWidth(1, 110);
    list_->setColumnWidth(2, 100);
    list_->setColumnWidth(3, 260);

    // Builds an action, connects it to its slot and, when it acts on the selected account, records
    // it in needSelection_ so updateActions can toggle it.
    auto action = [this](const char* name, const QString& text, void (AccountsPage::*slot)(),
                         bool needsSelection) {
        QAction* a = makeAction(this, name, text);
        connect(a, &QAction::triggered, this, slot);
        if (needsSelection)
            needSelection_.push_back(a);
        return a;
    };
    QAction* edit = action("editUserAction", "Edit user", &AccountsPage::editUser, true);
    QAction* add = action("newUserAction", "New user", &AccountsPage::newUser, false);
    QAction* del = action("deleteUserAction", "Delete user", &AccountsPage::deleteUser, true);
    QAction* copy =
        action("copyUserAction", "Copy user info to clipboard", &AccountsPage::copyUserInfo, true);
    QAction* copyServer = action("copyUserServerAction", "Copy user and server info to clipboard",
                                 &AccountsPage::copyUserAndServerInfo, true);
    QAction* wizard = action("wizardAction", "Wizard", &AccountsPage::openWizard, false);
    QAction* exportOne = action("exportUserAction", "Export user", &AccountsPage::exportUser, true);
    QAction* exportAll =
        action("exportAllAction", "Export all users", &AccountsPage::exportAllUsers, false);
    QAction* import = action("importAction", "Import user(s)", &AccountsPage::importUsers, false);
    QAction* ban = action("banUserAction", "Ban user", &AccountsPage::banUser, true);
    connect(list_, &QTreeView::doubleClicked, this, &AccountsPage::editUser);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AccountsPage::updateActions);
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), list_);
    // WidgetShortcut makes Return open the editor only while the list itself has focus.
    enter->setContext(Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, &AccountsPage::editUser);
    addContextMenu(list_, {edit, add, del, nullptr, copy, copyServer, nullptr, wizard, nullptr,
                           exportOne, exportAll, import, nullptr, ban});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(edit, "Edit"));
    buttons->addWidget(makeButton(add, "New"));
    buttons->addWidget(makeButton(del, "Delete"));
    buttons->addWidget(makeButton(wizard, "Wizard"));
    buttons->addStretch();
    auto* group = new QGroupBox("Accounts");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(list_);
    groupLayout->addLayout(buttons);

    // The editor's closed signal leads back to showList, which switches to the list and refreshes
    // it.
    editor_ = new AccountEditor(owner());
    connect(editor_, &AccountEditor::closed, this, &AccountsPage::showList);
    stack_ = new QStackedWidget;
    stack_->addWidget(group);
    stack_->addWidget(editor_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stack_);
    refresh();
}

void AccountsPage::tableChanged(app::Table table) {
    if (table == app::Table::Accounts)
        refresh();
}

void AccountsPage::refresh() {
    // The selected key is taken before the rows are replaced, so reselect can restore the same
    // account by key afterwards.
    const QString keep = selectedKey(list_, model_);
    std::vector<ModelRow> rows;
    rows.reserve(owner().accounts().size());
    for (const accounts::AccountRow& a : owner().accounts().rows())
        rows.push_back(ModelRow{byteKey(a.name),
                                {plainText(a.name), plainText(a.password), plainText(a.group),
                                 plainText(a.homeDir), plainText(a.enable)},
                                false,
                                accountIcon(a.icon)});
    model_.setRows(std::move(rows));
    reselect(list_, model_, keep);
    // Enabling runs after reselect, because replacing the rows may have changed the selection.
    updateActions();
}

void AccountsPage::updateActions() {
    const bool any = list_->selectionModel()->hasSelection();
    for (QAction* a : needSelection_)
        a->setEnabled(any);
}

std::string AccountsPage::selected() const {
    const QString key = selectedKey(list_, model_);
    // With no selection the name is empty; editUser, deleteUser, exportUser and banUser return
    // early on it.
    return key.isEmpty() ? std::string() : keyBytes(key);
}

void AccountsPage::selectAccount(const std::string& name) {
    // A negative row means the name is not in the model, so the current selection is left as it
    // is.
    const int row = model_.rowOfKey(byteKey(name));
    if (row >= 0)
        list_->setCurrentIndex(model_.index(row, 0));
}

void AccountsPage::showList() {
    stack_->setCurrentIndex(0);
    refresh();
    list_->setFocus();
}

void AccountsPage::editUser() {
    const std::string name = selected();
    if (name.empty())
        return;
    // The account may be gone since the list was built; the refusal is shown and the stack stays
    // on the list.
    if (!editor_->open(name)) {
        showRefusal(this, "User " + name + " doesn't exist");
        return;
    }
    stack_->setCurrentIndex(1);
}

void AccountsPage::newUser() {
    // A still-open "New user" dialog is closed before a fresh one is made; WA_DeleteOnClose
    // deletes it on close and the QPointer then reads null.
    if (newUser_)
        newUser_->close();
    newUser_ = new NewUserDialog(owner(), this);
    newUser_->setAttribute(Qt::WA_DeleteOnClose);
    newUser_->open();
}

void AccountsPage::openWizard() {
    // One wizard is reused while it exists and restarted on every call; once it is closed and
    // deleted, the QPointer is null and the next call makes a new one.
    if (!wizard_) {
        wizard_ = new WizardDialog(owner(), this);
        wizard_->setAttribute(Qt::WA_DeleteOnClose);
    }
    wizard_->restart();
    // Modeless: opened at start by itself, it must not hold up the rest of the window.
    wizard_->show();
    wizard_->raise();
}

void AccountsPage::deleteUser() {
    const std::string name = selected();
    if (name.empty())
        return;
    const app::AdminOutcome o = owner().accountAdmin().deleteAccount(name);
    // Any message is shown, whether or not the delete was done.
    if (!o.message.empty())
        showRefusal(this, o.message);
}

void AccountsPage::copyUserInfo() {
    if (const accounts::AccountRow* row = owner().accounts().find(selected()))
        QApplication::clipboard()->setText(
            QString::fromStdString(accounts::userInfoText(row->name, row->password)));
}

void AccountsPage::copyUserAndServerInfo() {
    // Joins the configured host and the current port with the account's name and password.
    if (const accounts::AccountRow* row = owner().accounts().find(selected()))
        QApplication::clipboard()->setText(QString::fromStdString(accounts::userAndServerInfoText(
            owner().settings().host, owner().lifecycle().port(), row->name, row->password)));
}

void AccountsPage::exportUser() {
    const std::string name = selected();
    if (name.empty())
        return;
    const QString file = chooseFile(true);
    if (file.isEmpty())
        return;
    const app::AdminOutcome o = owner().accountAdmin().exportUser(name, file.toStdString());
    // Shown only when the export was not done.
    if (!o.done)
        showRefusal(this, o.message);
}

void AccountsPage::exportAllUsers() {
    const QString file = chooseFile(true);
    if (file.isEmpty())
        return;
    const app::AdminOutcome o = owner().accountAdmin().exportAllUsers(file.toStdString());
    if (!o.done)
        showRefusal(this, o.message);
}

void AccountsPage::importUsers() {
    const QString file = chooseFile(false);
    if (file.isEmpty())
        return;
    const app::ImportOutcome o = owner().accountAdmin().importUsers(file.toStdString());
    // A failed import with an empty message shows nothing.
    if (!o.outcome.done && !o.outcome.message.empty())
        showRefusal(this, o.outcome.message);
}

void AccountsPage::banUser() {
    const std::string name = selected();
    if (name.empty())
        return;
    // The ban list gets a check that the name is still an existing account; a returned refusal
    // text is shown.
    const auto refusal = owner().bans().addBan(name, [this](const std::string& account) {
        return owner().accounts().find(account) != nullptr;
    });
    if (refusal)
        showRefusal(this, *refusal);
}

}  // namespace gui
