// The dialog "Add ban", for a new ban and for editing one: the field "Ban" (any text, or an
// account name from its list) and the disabled "Unban on" date and time (bans made here are
// for good). "Okay" hands the text to the owner's ban list, which refuses a blank text, one
// already banned, and one that is neither an account nor an address; the dialog then shows
// why and stays open.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <optional>
#include <string>

namespace app {
class Owner;
}

namespace gui {

class AddBanDialog : public QDialog {
    Q_OBJECT
public:
    // `editing`: the text of the ban to edit; none for a new ban.
    AddBanDialog(app::Owner& owner, std::optional<std::string> editing, QWidget* parent = nullptr);

    QComboBox* banField() const { return ban_; }
    // The field's text as bytes: an account chosen from the list keeps its exact name.
    std::string banText() const;
    void okay();

private:
    app::Owner& owner_;
    std::optional<std::string> editing_;
    QComboBox* ban_;
};

}  // namespace gui
