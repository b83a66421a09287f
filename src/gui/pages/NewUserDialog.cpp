/*
 * Collects a new account's fields, hands them to the owner's account admin on Save, and closes
 * only when the admin reports the account done. Field lengths are capped when the fields are made;
 * the password generator and the folder chooser only fill fields. The group choice shows each
 * group's plainText form but carries the exact group name as item data, which save() sends. On a
 * refusal, focus may move to the home field and the admin's message is shown while the dialog
 * stays open.
 */
#include "gui/pages/NewUserDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"
#include "gui/pages/PasswordDialog.h"

namespace gui {

namespace {

// The username and the password both use this limit.
constexpr int kMaxNameChars = 250;
constexpr int kMaxTextChars = 255;

}  // namespace

QString chooseHomeDirectory(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, "Choose a home directory", start);
}

NewUserDialog::NewUserDialog(app::Owner& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
    setObjectName("newUserDialog");
    setWindowTitle("New user");
    auto field = [](const char* name, int max) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setMaxLength(max);
        return edit;
    };
    name_ = field("usernameField", kMaxNameChars);
    password_ = field("passwordField", kMaxNameChars);
    realName_ = field("realNameField", kMaxTextChars);
    email_ = field("emailField", kMaxTextChars);
    // The home directory field takes up to 4096 characters.
    home_ = field("homeField", 4096);
    group_ = new QComboBox;
    group_->setObjectName("groupChoice");
    for (const std::string& g : owner.groups().choiceList())
        group_->addItem(plainText(g), QString::fromStdString(g));
    // If the choice list is empty, count() - 1 is -1 and no entry is selected.
    group_->setCurrentIndex(group_->count() - 1);  // the empty entry: no group

    auto* generate = new QPushButton("Create a random password");
    generate->setObjectName("randomPasswordButton");
    connect(generate, &QPushButton::clicked, this, [this] {
        // The callback writes the password the generator offers into the password field.
        PasswordDialog::offer(this, [this](const QString& p) { password_->setText(p); });
    });
    auto* browse = new QPushButton("...");
    browse->setObjectName("chooseHomeButton");
    connect(browse, &QPushButton::clicked, this, [this] {
        // The chooser starts at what is typed; cancelling returns an empty string and leaves the
        // field as it is.
        const QString dir = chooseHomeDirectory(this, home_->text());
        if (!dir.isEmpty())
            home_->setText(dir);
    });

    auto* buttons = new QDialogButtonBox;
    auto* save = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
    save->setObjectName("saveButton");
    save->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancelButton");
    // accepted goes to save(), not accept(), so the dialog closes only when save() calls accept()
    // after success.
    connect(buttons, &QDialogButtonBox::accepted, this, &NewUserDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_);
    passwordRow->addWidget(generate);
    auto* homeRow = new QHBoxLayout;
    homeRow->addWidget(home_);
    homeRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow("Username", name_);
    form->addRow("Password", passwordRow);
    form->addRow("Real name", realName_);
    form->addRow("Email address", email_);
    form->addRow("Home directory", homeRow);
    form->addRow("Group", group_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void NewUserDialog::save() {
    app::NewAccount a;
    a.name = name_->text().toStdString();
    a.password = password_->text().toStdString();
    a.realName = realName_->text().toStdString();
    a.email = email_->text().toStdString();
    // The typed home path goes through homeDirFromTyped before it is stored in the new account.
    a.homeDir = app::homeDirFromTyped(home_->text().toStdString());
    a.group = group_->currentData().toString().toStdString();
    const app::AdminOutcome o =
        owner_.accountAdmin().newAccount(a, app::AccountAdmin::Existing::Ask);
    if (o.done) {
        accept();
        return;
    }
    // Only a home-directory refusal moves focus; for any other field focus stays where it was.
    if (o.focus == app::Field::HomeDir)
        home_->setFocus();
    // With an empty message nothing is shown, but the dialog still stays open.
    if (!o.message.empty())
        showRefusal(this, o.message);
}

}  // namespace gui
