/*
 * Shows the owner's administrators in a list keyed by each name's byte key, and opens an
 * AdminDialog to create or edit one. The dialog loads the row named previousName, if any. On Okay
 * it passes the old name and the new name, password and IRC flag to the owner's account
 * administration, which decides whether to save. The page keeps one dialog open at a time and
 * enables its selection actions only while a row is selected. It rebuilds the list in refresh,
 * keeping the selected name selected.
 */
#include "gui/pages/AdministratorsPage.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "accounts/AccountEditing.h"
#include "app/Owner.h"
#include "gui/Icons.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"
#include "gui/pages/PasswordDialog.h"

namespace gui {

AdminDialog::AdminDialog(app::Owner& owner, const std::string& previousName, QWidget* parent)
    : QDialog(parent), owner_(owner), previousName_(previousName) {
    setObjectName("adminDialog");
    setWindowTitle("Administrator");
    name_ = new QLineEdit;
    name_->setObjectName("adminField");
    name_->setMaxLength(250);
    password_ = new QLineEdit;
    password_->setObjectName("passwordField");
    password_->setMaxLength(250);
    irc_ = new QCheckBox("IRC Admin");
    irc_->setObjectName("ircAdminBox");
    // An empty or unknown previousName finds no row and leaves all three fields blank, as for a
    // new administrator.
    if (const accounts::AdminRow* row = owner.admins().find(previousName)) {
        name_->setText(QString::fromStdString(row->name));
        password_->setText(QString::fromStdString(row->password));
        irc_->setChecked(row->irc);
    }
    auto* random = new QPushButton("Create a random password");
    random->setObjectName("randomPasswordButton");
    connect(random, &QPushButton::clicked, this, [this] {
        // The password dialog's callback only fills the field; nothing is saved until Okay.
        PasswordDialog::offer(this, [this](const QString& p) { password_->setText(p); });
    });
    auto [buttons, okayButton] = makeOkayCancel(this);
    connect(okayButton, &QPushButton::clicked, this, &AdminDialog::okay);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_);
    passwordRow->addWidget(random);
    auto* form = new QFormLayout;
    form->addRow("Admin", name_);
    form->addRow("Password", passwordRow);
    form->addRow("", irc_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void AdminDialog::okay() {
    const app::AdminOutcome o = owner_.accountAdmin().saveAdmin(
        previousName_,
        {name_->text().toStdString(), password_->text().toStdString(), irc_->isChecked()});
    if (!o.done) {
        (o.focus == app::Field::Password ? password_ : name_)->setFocus();
        showRefusal(this, o.message);
        return;
    }
    accept();
}

AdministratorsPage::AdministratorsPage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_({"Admin", "Password", "IRC"}) {
    list_ = makeListView(&model_, "adminList");
    list_->setColumnWidth(0, 180);
    list_->setColumnWidth(1, 160);
    QAction* add = makeAction(this, "newAdminAction", "New admin");
    QAction* edit = makeAction(this, "editAdminAction", "Edit admin");
    QAction* del = makeAction(this, "deleteAdminAction", "Delete admin");
    QAction* copy = makeAction(this, "copyAdminAction", "Copy admin account to clipboard");
    QAction* copyIrc =
        makeAction(this, "copyAdminIrcAction", "Copy admin account and IRC info to clipboard");
    // These four act on the selected row, so updateActions enables or disables them together from
    // whether anything is selected.
    needSelection_ = {edit, del, copy, copyIrc};
    connect(add, &QAction::triggered, this, &AdministratorsPage::newAdmin);
    connect(edit, &QAction::triggered, this, &AdministratorsPage::editAdmin);
    connect(del, &QAction::triggered, this, &AdministratorsPage::deleteAdmin);
    connect(copy, &QAction::triggered, this, &AdministratorsPage::copyAdmin);
    connect(copyIrc, &QAction::triggered, this, &AdministratorsPage::copyAdminAndIrc);
    connect(list_, &QTreeView::doubleClicked, this, &AdministratorsPage::editAdmin);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AdministratorsPage::updateActions);
    addContextMenu(list_, {add, edit, del, nullptr, copy, copyIrc});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(add, "New"));
    buttons->addWidget(makeButton(edit, "Edit"));
    buttons->addWidget(makeButton(del, "Delete"));
    buttons->addStretch();
    auto* group = new QGroupBox("Administrators");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(list_);
    groupLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    refresh();
}

void AdministratorsPage::tableChanged(app::Table table) {
    if (table == app::Table::Admins)
        refresh();
}

void AdministratorsPage::refresh() {
    // The selected key is taken before the rows are replaced, and reselect looks for the same key
    // afterwards. A refresh that still contains the name therefore keeps it selected.
    const QString keep = selectedKey(list_, model_);
    std::vector<ModelRow> rows;
    for (const accounts::AdminRow& a : owner().admins().rows())
        rows.push_back(ModelRow{byteKey(a.name),
                                {plainText(a.name), plainText(a.password), a.ircText()},
                                false,
                                accountIcon(accounts::kAdminIcon)});
    model_.setRows(std::move(rows));
    reselect(list_, model_, keep);
    updateActions();
}

void AdministratorsPage::updateActions() {
    const bool any = list_->selectionModel()->hasSelection();
    for (QAction* a : needSelection_)
        a->setEnabled(any);
}

std::string AdministratorsPage::selected() const {
    const QString key = selectedKey(list_, model_);
    // No selection yields an empty string, which editAdmin and deleteAdmin treat as nothing to do.
    return key.isEmpty() ? std::string() : keyBytes(key);
}

void AdministratorsPage::selectAdmin(const std::string& name) {
    const int row = model_.rowOfKey(byteKey(name));
    if (row >= 0)
        list_->setCurrentIndex(model_.index(row, 0));
}

void AdministratorsPage::openDialog(const std::string& previousName) {
    // Only one dialog exists at a time. WA_DeleteOnClose deletes each closed dialog, and the
    // QPointer becomes null once it is gone.
    if (dialog_)
        dialog_->close();
    dialog_ = new AdminDialog(owner(), previousName, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog window-modal and returns at once; the outcome is applied by the
    // dialog's own okay.
    dialog_->open();
}

void AdministratorsPage::newAdmin() {
    openDialog({});
}

void AdministratorsPage::editAdmin() {
    const std::string name = selected();
    if (!name.empty())
        openDialog(name);
}

void AdministratorsPage::deleteAdmin() {
    const std::string name = selected();
    if (name.empty())
        return;
    // This method does not refresh the list itself; the list is rebuilt only through tableChanged
    // or refresh.
    const app::AdminOutcome o = owner().accountAdmin().deleteAdmin(name);
    if (!o.done)
        showRefusal(this, o.message);
}

void AdministratorsPage::copyAdmin() {
    // If find returns no row for the selected name, the clipboard is left as it was.
    if (const accounts::AdminRow* row = owner().admins().find(selected()))
        QApplication::clipboard()->setText(
            QString::fromStdString(accounts::adminInfoText(row->name, row->password)));
}

void AdministratorsPage::copyAdminAndIrc() {
    // The IRC server, channel and nick come from the owner's settings as they are at the moment of
    // copying.
    const config::Settings& s = owner().settings();
    if (const accounts::AdminRow* row = owner().admins().find(selected()))
        QApplication::clipboard()->setText(QString::fromStdString(accounts::adminAndIrcInfoText(
            row->name, row->password, s.ircAdminServer, s.ircAdminChannel, s.ircAdminNick)));
}

}  // namespace gui
