/*
 * Builds the password generator dialog and wires its buttons. "Generate" reads the length and the
 * checked character sets into accounts::generatePassword and writes the result into the password
 * field. "Copy" and "Email" act on whatever the field holds, whether generated or typed. offer()
 * is how other dialogs use it: it opens a self-deleting instance and passes the field's text to a
 * callback on Ok.
 */
#include "gui/pages/PasswordDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "accounts/PasswordGenerator.h"
#include "gui/Widgets.h"

namespace gui {

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("passwordDialog");
    setWindowTitle("Password");
    length_ = new QSpinBox;
    length_->setObjectName("passwordLength");
    // The range comes from the accounts limits, so the spin box cannot hold a length outside them.
    length_->setRange(accounts::kMinPasswordLength, accounts::kMaxPasswordLength);
    length_->setValue(accounts::kDefaultPasswordLength);
    upper_ = new QCheckBox("A..Z");
    upper_->setObjectName("upperBox");
    lower_ = new QCheckBox("a..z");
    lower_->setObjectName("lowerBox");
    digits_ = new QCheckBox("0..9");
    digits_->setObjectName("digitsBox");
    custom_ = new QCheckBox("Custom:");
    custom_->setObjectName("customBox");
    customChars_ = new QLineEdit(accounts::kDefaultCustomCharacters);
    customChars_->setObjectName("customField");
    customChars_->setMaxLength(94);
    password_ = new QLineEdit;
    password_->setObjectName("passwordField");
    // Caps a typed or pasted password at the same maximum as the length spin box.
    password_->setMaxLength(accounts::kMaxPasswordLength);

    auto* generate = new QPushButton("Generate");
    generate->setObjectName("generateButton");
    auto* copy = new QPushButton("Copy");
    copy->setObjectName("copyButton");
    auto* email = new QPushButton("Email");
    email->setObjectName("emailButton");
    connect(generate, &QPushButton::clicked, this, &PasswordDialog::generate);
    connect(copy, &QPushButton::clicked, this, &PasswordDialog::copy);
    connect(email, &QPushButton::clicked, this, &PasswordDialog::email);

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* customRow = new QHBoxLayout;
    customRow->addWidget(custom_);
    customRow->addWidget(customChars_);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_);
    passwordRow->addWidget(generate);
    passwordRow->addWidget(copy);
    passwordRow->addWidget(email);
    auto* form = new QFormLayout;
    form->addRow("Password length:", length_);
    form->addRow(upper_);
    form->addRow(lower_);
    form->addRow(digits_);
    form->addRow(customRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(passwordRow);
    layout->addWidget(buttons);
}

void PasswordDialog::offer(QWidget* parent, std::function<void(const QString&)> take) {
    auto* dialog = new PasswordDialog(parent);
    // WA_DeleteOnClose frees the dialog once it closes, so its pointer must not be kept; the
    // caller gets the password only through take.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // parent is the connection's context, so the callback is dropped if parent is destroyed first.
    // Cancel emits rejected, not accepted, so take never runs for it.
    connect(dialog, &QDialog::accepted, parent, [dialog, take = std::move(take)] {
        if (!dialog->password().isEmpty())
            take(dialog->password());
    });
    // open() shows the dialog window-modal and returns at once; the result arrives later through
    // the accepted connection.
    dialog->open();
}

void PasswordDialog::generate() {
    accounts::PasswordSets sets;
    sets.upper = upper_->isChecked();
    sets.lower = lower_->isChecked();
    sets.digits = digits_->isChecked();
    sets.custom = custom_->isChecked();
    // The custom text is copied whatever the state of "Custom:"; sets.custom is passed alongside
    // it.
    sets.customCharacters = customChars_->text().toStdString();
    password_->setText(QString::fromStdString(accounts::generatePassword(length_->value(), sets)));
}

void PasswordDialog::copy() {
    QApplication::clipboard()->setText(password_->text());
}

QString PasswordDialog::mailLink() const {
    return QString::fromStdString(accounts::passwordMailto(password_->text().toStdString()));
}

void PasswordDialog::email() {
    // StrictMode makes QUrl reject a malformed link instead of correcting it before it goes to the
    // desktop's handler.
    QDesktopServices::openUrl(QUrl(mailLink(), QUrl::StrictMode));
}

}  // namespace gui
