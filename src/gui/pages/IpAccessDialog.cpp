/*
 * Builds the editor for one IP entry, made of two length-limited fields and an example line, and
 * routes "Okay" through the caller's check. A returned refusal text is shown and the dialog stays
 * open; no text accepts and closes it.
 */
#include "gui/pages/IpAccessDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/Widgets.h"

namespace gui {

namespace {

// A dotted address has 15 characters; a note is a line.
constexpr int kMaxIpChars = 64;
constexpr int kMaxCommentChars = 255;

}  // namespace

IpAccessDialog::IpAccessDialog(const QString& ip, const QString& comment, Apply apply,
                               QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    setObjectName("ipAccessDialog");
    setWindowTitle("IP Access");
    ip_ = new QLineEdit(ip);
    ip_->setObjectName("ipField");
    ip_->setMaxLength(kMaxIpChars);
    comment_ = new QLineEdit(comment);
    comment_->setObjectName("commentsField");
    comment_->setMaxLength(kMaxCommentChars);
    auto* example = new QLabel("Exact IP (Ex: 192.168.1.1)");
    // Plain text keeps the example from being read as rich text.
    example->setTextFormat(Qt::PlainText);

    auto [buttons, okay] = makeOkayCancel(this);
    // "Okay" runs okay() rather than accepting directly, so nothing closes the dialog before the
    // check has passed.
    connect(okay, &QPushButton::clicked, this, &IpAccessDialog::okay);

    auto* form = new QFormLayout;
    form->addRow("IP", ip_);
    form->addRow("", example);
    form->addRow("Comments", comment_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void IpAccessDialog::okay() {
    // Both fields are handed over as UTF-8 std::strings. If the check returns a refusal, the
    // dialog shows it and returns before accept(), leaving the entry open for correction.
    if (const auto refusal = apply_(ip_->text().toStdString(), comment_->text().toStdString())) {
        showRefusal(this, *refusal);
        return;
    }
    accept();
}

}  // namespace gui
