// The dialog "Password": a length of 1 to 25 and the character sets "A..Z", "a..z", "0..9"
// and "Custom:"; "Generate" draws a password, "Copy" puts it on the clipboard, "Email" opens a
// mail with it. "Ok" hands it to the dialog that opened this one (an empty one is not handed
// over); "Cancel" hands nothing.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <functional>

namespace gui {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    // Opens the generator over `parent`; `take` gets a non-empty password on Ok.
    static void offer(QWidget* parent, std::function<void(const QString&)> take);

    QString password() const { return password_->text(); }
    QSpinBox* lengthField() const { return length_; }
    QCheckBox* upperBox() const { return upper_; }
    QCheckBox* lowerBox() const { return lower_; }
    QCheckBox* digitsBox() const { return digits_; }
    QCheckBox* customBox() const { return custom_; }
    QLineEdit* customField() const { return customChars_; }
    QLineEdit* passwordField() const { return password_; }

    void generate();
    void copy();
    // The mail link (also opened with the system's handler).
    QString mailLink() const;
    void email();

private:
    QSpinBox* length_;
    QCheckBox* upper_;
    QCheckBox* lower_;
    QCheckBox* digits_;
    QCheckBox* custom_;
    QLineEdit* customChars_;
    QLineEdit* password_;
};

}  // namespace gui
