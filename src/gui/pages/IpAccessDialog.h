// The dialog "IP Access": the fields "IP" and "Comments" with the example of an exact address.
// "Okay" hands both to a check, which refuses (the dialog then shows why and stays open) or
// applies them. Used for the server-wide list and for an account's own list.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <optional>
#include <string>

namespace gui {

class IpAccessDialog : public QDialog {
    Q_OBJECT
public:
    // The refusal's text, or nothing when the entry was applied.
    using Apply = std::function<std::optional<std::string>(const std::string& ip,
                                                           const std::string& comment)>;

    IpAccessDialog(const QString& ip, const QString& comment, Apply apply,
                   QWidget* parent = nullptr);

    QLineEdit* ipField() const { return ip_; }
    QLineEdit* commentField() const { return comment_; }
    void okay();

private:
    Apply apply_;
    QLineEdit* ip_;
    QLineEdit* comment_;
};

}  // namespace gui
