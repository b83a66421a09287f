// The account editor of the "Accounts" page, with its nine tabs: "General", "Home dir",
// "Permissions", "IP Access", "Advanced", "SITE Commands", "Notification", "Limitations" and
// "Files". The home rights, directory entries, IP rules and notification flags are written the
// moment they change; "Save" writes the rest after the account checks (a refusal keeps the
// editor open with the owner's edits); "Cancel" leaves without writing anything further.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <memory>
#include <optional>

#include "accounts/AccountEditing.h"
#include "app/AccountAdmin.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/DirEntriesPanel.h"
#include "gui/pages/PermissionBoxes.h"

namespace app {
class Owner;
}
namespace policy {
class AccountIpList;
}

namespace gui {

class AccountEditor : public QWidget {
    Q_OBJECT
public:
    AccountEditor(app::Owner& owner, QWidget* parent = nullptr);
    ~AccountEditor() override;

    // Shows the account (exact name); false when it no longer exists.
    bool open(const std::string& name);
    // True when saved (the editor then closes).
    bool save();
    void cancel();
    // The form as the widgets show it.
    accounts::AccountForm form() const;

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* realNameField() const { return realName_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* homeField() const { return home_; }
    QComboBox* groupChoice() const { return group_; }
    QCheckBox* enableBox() const { return enable_; }
    QComboBox* pictureChoice() const { return picture_; }
    QLabel* homePermLabel() const { return homePerm_; }
    PermissionBoxes* homeBoxes() const { return homeBoxes_; }
    DirEntriesPanel* entries() const { return entries_; }
    QCheckBox* quotaBox() const { return quota_; }
    QLineEdit* quotaCurrentField() const { return quotaCurrent_; }
    QLineEdit* quotaMaxField() const { return quotaMax_; }
    QCheckBox* ratioBox() const { return ratio_; }
    QCheckBox* whoBox() const { return who_; }
    QCheckBox* kickBox() const { return kick_; }
    QCheckBox* pswdBox() const { return pswd_; }
    QListWidget* freeList() const { return free_; }
    QListWidget* bannedList() const { return banned_; }
    QCheckBox* ipEnableBox() const { return usersIp_; }

Q_SIGNALS:
    // The editor is done (saved or cancelled): the list shows again.
    void closed();

private:
    QWidget* generalTab();
    QWidget* homeTab();
    QWidget* ipTab();
    QWidget* advancedTab();
    QWidget* siteTab();
    QWidget* notificationTab();
    QWidget* limitationsTab();
    QWidget* filesTab();
    QWidget* fileList(const char* name, QListWidget** list);
    void showForm(const accounts::AccountForm& f);
    void refreshIpRows();
    void showNotificationFlags();
    void writeNotificationFlag(int channel, bool on);
    void focus(app::Field field);
    // Writes through the account's editing session; the refusal is shown.
    bool writeAtOnce(const platform::IniChange& change);

    app::Owner& owner_;
    std::optional<app::AccountEdit> edit_;
    accounts::AccountForm last_;  // what the previous account showed
    std::unique_ptr<policy::AccountIpList> ipList_;

    QTabWidget* tabs_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* realName_;
    QLineEdit* email_;
    QLineEdit* home_;
    QComboBox* group_;
    QCheckBox* enable_;
    QComboBox* picture_;
    QLabel* homePerm_;
    PermissionBoxes* homeBoxes_;
    DirEntriesPanel* entries_;
    QCheckBox* usersIp_;
    QRadioButton* allowAll_;
    QRadioButton* blockAll_;
    RowsModel ipModel_;
    QTreeView* ipView_;
    QCheckBox* maxUsers_;
    QSpinBox* maxUsersNum_;
    QCheckBox* fullSvr_;
    QCheckBox* spy_;
    QCheckBox* timeout_;
    QSpinBox* timeoutSecs_;
    QCheckBox* pswd_;
    QCheckBox* who_;
    QCheckBox* kick_;
    QListWidget* events_;
    QCheckBox* popup_;
    QCheckBox* sound_;
    QCheckBox* execute_;
    QCheckBox* ratio_;
    QComboBox* ratioType_;
    QSpinBox* ratioUpload_;
    QSpinBox* ratioDownload_;
    QLabel* ratioUnitUp_;
    QLabel* ratioUnitDown_;
    QCheckBox* quota_;
    QLineEdit* quotaCurrent_;
    QLineEdit* quotaMax_;
    QListWidget* free_;
    QListWidget* banned_;
};

}  // namespace gui
