/*
 * Builds the message dialog's heading, text field, time-stamp box and Send and Cancel buttons; the
 * caller reads the text, the time-stamp choice and the kick flag once the dialog closes, since the
 * dialog itself sends nothing.
 */
#include "gui/pages/MessageDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/PlainText.h"

namespace gui {

namespace {

// A reply line holds the whole message; more than this is no message a client shows.
constexpr int kMaxMessageChars = 1000;

}  // namespace

// kick_ is only stored and returned; no control shows or changes it.
MessageDialog::MessageDialog(const QString& account, bool timeStamp, bool kick, QWidget* parent)
    : QDialog(parent), kick_(kick) {
    setObjectName("messageDialog");
    setWindowTitle("Message");
    auto* heading = new QLabel;
    heading->setObjectName("headingLabel");
    // An ignored horizontal size hint keeps a long account name from forcing the dialog wider.
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setPlainLabel(heading, "Sending message to " + account);
    text_ = new QLineEdit;
    text_->setObjectName("messageText");
    // setMaxLength stops typing or pasting past kMaxMessageChars (1000) characters.
    text_->setMaxLength(kMaxMessageChars);
    timeStamp_ = new QCheckBox("Send time stamp");
    timeStamp_->setObjectName("timeStampBox");
    timeStamp_->setChecked(timeStamp);

    auto* buttons = new QDialogButtonBox;
    QPushButton* send = buttons->addButton("Send", QDialogButtonBox::AcceptRole);
    send->setObjectName("sendButton");
    send->setDefault(true);  // Enter in the text field sends
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");
    // accept and reject only close the dialog with a result; the caller decides what to send.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text_);
    layout->addWidget(timeStamp_);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

}  // namespace gui
