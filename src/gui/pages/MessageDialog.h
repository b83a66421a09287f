// The dialog "Message": a heading "Sending message to " + account, the text (Enter sends),
// "Send time stamp", and the hidden kick flag of "Kick and message".
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

namespace gui {

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(const QString& account, bool timeStamp, bool kick, QWidget* parent = nullptr);

    QString text() const { return text_->text(); }
    bool timeStamp() const { return timeStamp_->isChecked(); }
    bool kick() const { return kick_; }

private:
    QLineEdit* text_;
    QCheckBox* timeStamp_;
    bool kick_;
};

}  // namespace gui
