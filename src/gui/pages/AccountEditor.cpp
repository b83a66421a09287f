/*
 * Builds the account editing form as nine tabs and moves one account between the form and the
 * owner's account admin. open asks the admin for an edit of the named account, fills every widget
 * from the opened form and builds the account's IP rule list. save reads the widgets back into a
 * form and hands it to the admin: it closes on success, or focuses the field the admin names. Home
 * rights, directory entries, IP rules and notification flags skip Save: each change goes to the
 * users file at once through writeAtOnce, and a failed write puts the widget back.
 */
#include "gui/pages/AccountEditor.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"
#include "gui/pages/IpAccessDialog.h"
#include "gui/pages/NewUserDialog.h"
#include "gui/pages/PasswordDialog.h"
#include "platform/DrivePath.h"
#include "policy/AccountIpAccess.h"

namespace gui {

namespace {

// The username and password fields are capped at this length. Other text fields default to 255
// characters.
constexpr int kMaxNameChars = 250;

QLineEdit* lineEdit(const char* name, int max = 255) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(max);
    return edit;
}

QCheckBox* checkBox(const char* name, const QString& text) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    return box;
}

QSpinBox* spinBox(const char* name, int low, int high) {
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    spin->setRange(low, high);
    return spin;
}

// Stacks widgets vertically with a stretch at the bottom, so a short tab sits at the top instead
// of spreading out.
QWidget* column(std::initializer_list<QWidget*> widgets) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return page;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
    auto* layout = new QHBoxLayout;
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return layout;
}

// The per-account notification keys: [event][channel], channel 0 pop-up, 1 sound, 2 execute.
const char* const kNotifyKeys[2][3] = {
    {accounts::key::kOnLoginPopup, accounts::key::kOnLoginSound, accounts::key::kOnLoginExecute},
    {accounts::key::kOnDisconnectPopup, accounts::key::kOnDisconnectSound,
     accounts::key::kOnDisconnectExecute}};

// QString::toStdString yields UTF-8, the encoding every string in the account form is exchanged in
// here.
std::string utf8(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

AccountEditor::AccountEditor(app::Owner& owner, QWidget* parent)
    : QWidget(parent), owner_(owner), ipModel_({"IP address", "Access", "Notes"}) {
    setObjectName("accountEditor");
    tabs_ = new QTabWidget;
    tabs_->setObjectName("accountTabs");
    // Tab order matters: focus selects index 7 for the quota fields, which is Limitations in this
    // order (General 0 through Files 8).
    tabs_->addTab(generalTab(), "General");
    tabs_->addTab(homeTab(), "Home dir");
    entries_ = new DirEntriesPanel({"Sub dirs", "All/just read", "All/list"});
    // Directory entries are written the moment the panel changes them. With no open edit, or a
    // failed write, a refusal text goes back to the panel.
    entries_->setWrite([this](const std::vector<accounts::DirEntry>& dirs) {
        std::optional<std::string> refusal;
        if (!edit_ || !writeAtOnce([&](platform::IniFile& users) {
                // The write uses edit_->previousName, not the Username field, which may hold a
                // rename that has not been saved yet.
                return accounts::writeDirEntries(users, edit_->previousName, dirs);
            }))
            refusal = "The directory entries could not be written";
        return refusal;
    });
    tabs_->addTab(entries_, "Permissions");
    tabs_->addTab(ipTab(), "IP Access");
    tabs_->addTab(advancedTab(), "Advanced");
    tabs_->addTab(siteTab(), "SITE Commands");
    tabs_->addTab(notificationTab(), "Notification");
    tabs_->addTab(limitationsTab(), "Limitations");
    tabs_->addTab(filesTab(), "Files");

    auto* save = new QPushButton("Save");
    save->setObjectName("saveButton");
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancelButton");
    connect(save, &QPushButton::clicked, this, &AccountEditor::save);
    connect(cancel, &QPushButton::clicked, this, &AccountEditor::cancel);
    // Done in the tabs' context menu saves, just as the Save button does.
    auto* done = makeAction(this, "doneAction", "Done");
    connect(done, &QAction::triggered, this, &AccountEditor::save);
    addContextMenu(tabs_, {done});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
}

AccountEditor::~AccountEditor() = default;

// ---- Tabs ----

QWidget* AccountEditor::generalTab() {
    name_ = lineEdit("usernameField", kMaxNameChars);
    password_ = lineEdit("passwordField", kMaxNameChars);
    realName_ = lineEdit("realNameField");
    email_ = lineEdit("emailField");
    home_ = lineEdit("homeField", 4096);
    group_ = new QComboBox;
    group_->setObjectName("groupChoice");
    enable_ = checkBox("enableBox", "Enable this account");
    picture_ = new QComboBox;
    picture_->setObjectName("pictureChoice");
    for (const char* name : accounts::kPictureNames)
        picture_->addItem(name);
    auto* random = new QPushButton("Create a random password");
    random->setObjectName("randomPasswordButton");
    // The dialog calls back with the chosen password, which only fills the field; nothing is
    // stored until Save.
    connect(random, &QPushButton::clicked, this, [this] {
        PasswordDialog::offer(this, [this](const QString& p) { password_->setText(p); });
    });
    auto* browse = new QPushButton("...");
    browse->setObjectName("chooseHomeButton");
    connect(browse, &QPushButton::clicked, this, [this] {
        // A drive-style path is offered to the chooser in its POSIX form when posixFromDrive can
        // convert it, and as typed otherwise. An empty result leaves the field as it was.
        const auto posix = platform::posixFromDrive(utf8(home_));
        const QString dir =
            chooseHomeDirectory(this, QString::fromStdString(posix.value_or(utf8(home_))));
        if (!dir.isEmpty())
            home_->setText(dir);
    });
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_);
    passwordRow->addWidget(random);
    auto* homeRow = new QHBoxLayout;
    homeRow->addWidget(home_);
    homeRow->addWidget(browse);
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow("Username", name_);
    form->addRow("Password", passwordRow);
    form->addRow("Real name", realName_);
    form->addRow("Email address", email_);
    form->addRow("Home directory", homeRow);
    form->addRow("Group", group_);
    form->addRow("", enable_);
    form->addRow("Picture", picture_);
    return page;
}

QWidget* AccountEditor::homeTab() {
    homePerm_ = new QLabel;
    homePerm_->setObjectName("homePermLabel");
    homePerm_->setTextFormat(Qt::PlainText);
    // The monospace style hint makes the font fall back to a fixed-pitch face, so the letters of
    // the rights text line up.
    QFont mono("monospace");
    mono.setStyleHint(QFont::Monospace);
    homePerm_->setFont(mono);
    homeBoxes_ = new PermissionBoxes({});
    homeBoxes_->setObjectName("homeBoxes");
    // Each change to the boxes writes the new rights at once. On failure the boxes are reset from
    // the label, which still holds the last text that was written.
    connect(homeBoxes_, &PermissionBoxes::changed, this, [this](const QString& perm) {
        const std::string text = perm.toStdString();
        if (edit_ && writeAtOnce([&](platform::IniFile& users) {
                return users.writeString(edit_->previousName, accounts::key::kHomeDirPerm, text);
            }))
            homePerm_->setText(perm);
        else
            homeBoxes_->set(homePerm_->text().toStdString());
    });
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel("Rights in the home directory:");
    layout->addLayout(row({label, homePerm_}));
    layout->addWidget(homeBoxes_);
    layout->addStretch();
    return page;
}

QWidget* AccountEditor::ipTab() {
    usersIp_ = checkBox("ipEnableBox", "Enable IP access");
    allowAll_ = new QRadioButton("Allow all access by default");
    allowAll_->setObjectName("allowAllRadio");
    blockAll_ = new QRadioButton("Block all access by default");
    blockAll_->setObjectName("blockAllRadio");
    // Allow is the default until showForm sets the account's own mode.
    allowAll_->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(allowAll_);
    group->addButton(blockAll_);
    ipView_ = makeListView(&ipModel_, "accountIpList");
    ipView_->setColumnWidth(0, 160);
    auto* add = makeAction(this, "addIpAction", "Add");
    auto* edit = makeAction(this, "editIpAction", "Edit");
    auto* remove = makeAction(this, "removeIpAction", "Remove");
    // Add and Edit share this lambda. No index adds a rule; an index edits that row, with the
    // dialog prefilled with its address and notes. The dialog's callback does the write through
    // ipList_.
    auto openDialog = [this](std::optional<size_t> index) {
        if (!ipList_)
            return;
        QString ip, note;
        if (index && *index < ipList_->size()) {
            ip = plainText(ipList_->rows()[*index].ip);
            note = plainText(ipList_->rows()[*index].notes);
        }
        auto* dialog = new IpAccessDialog(
            ip, note,
            [this, index](const std::string& address, const std::string& comment) {
                return index ? ipList_->edit(*index, address, comment)
                             : ipList_->add(address, comment);
            },
            this);
        // The dialog opens without blocking and is deleted on close, so the editor keeps no
        // pointer to it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    // The selected view row is used as an index into ipList_->rows(). This relies on refreshIpRows
    // listing the rules in that same order.
    auto selectedIp = [this]() -> std::optional<size_t> {
        const QModelIndexList rows = ipView_->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return std::nullopt;
        return static_cast<size_t>(rows.first().row());
    };
    connect(add, &QAction::triggered, this, [openDialog] { openDialog(std::nullopt); });
    connect(edit, &QAction::triggered, this, [openDialog, selectedIp] {
        if (const auto i = selectedIp())
            openDialog(i);
    });
    // A double-click on a rule edits it.
    connect(ipView_, &QTreeView::doubleClicked, edit, &QAction::trigger);
    connect(remove, &QAction::triggered, this, [this, selectedIp] {
        if (const auto i = selectedIp(); i && ipList_)
            ipList_->remove(*i);
    });
    // The mode shows its own list; both lists stay in the file.
    connect(blockAll_, &QRadioButton::toggled, this, [this](bool block) {
        // setMode runs before refreshIpRows, so the rows read are those of the mode just chosen.
        if (ipList_)
            ipList_->setMode(block);
        refreshIpRows();
    });
    addContextMenu(ipView_, {add, edit, remove});
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(usersIp_);
    layout->addWidget(allowAll_);
    layout->addWidget(blockAll_);
    layout->addWidget(ipView_, 1);
    auto* buttons = new QHBoxLayout;
    for (QAction* a : {add, edit, remove})
        buttons->addWidget(makeButton(a, a->text()));
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget* AccountEditor::advancedTab() {
    maxUsers_ = checkBox("maxUsersBox", "Max number of logins per user");
    // The spin ranges bound what the form can hold: 1 to 200 logins, and below that 1 to 90000
    // seconds. QSpinBox clamps a stored value outside its range when it is shown, so saving writes
    // the clamped value.
    maxUsersNum_ = spinBox("maxUsersSpin", 1, 200);
    fullSvr_ = checkBox("fullServerBox", "Allow this user to connect when server is full");
    spy_ = checkBox("spyBox", "Open a spy window when this user logs in");
    timeout_ = checkBox("timeoutBox", "Enable time-out");
    timeoutSecs_ = spinBox("timeoutSpin", 1, 90000);
    timeoutSecs_->setSuffix(" seconds");
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row({maxUsers_, maxUsersNum_}));
    layout->addWidget(fullSvr_);
    layout->addWidget(spy_);
    layout->addLayout(row({timeout_, timeoutSecs_}));
    layout->addStretch();
    return page;
}

QWidget* AccountEditor::siteTab() {
    pswd_ = checkBox("pswdBox", "Allow changing password");
    who_ = checkBox("whoBox", "Allow user to see other users online");
    kick_ = checkBox("kickBox", "Allow user to kick other users");
    return column({pswd_, who_, kick_});
}

QWidget* AccountEditor::notificationTab() {
    events_ = new QListWidget;
    events_->setObjectName("notificationEvents");
    events_->addItems({"On login", "On disconnect"});
    events_->setMaximumHeight(80);
    popup_ = checkBox("popupBox", "Display popup");
    sound_ = checkBox("soundBox", "Play sound");
    execute_ = checkBox("executeBox", "Execute");
    // Switching the event reloads the three boxes from the users file.
    connect(events_, &QListWidget::currentRowChanged, this, [this] { showNotificationFlags(); });
    int channel = 0;
    // channel is captured by value for each box, so pop-up, sound and execute map to columns 0, 1
    // and 2 of kNotifyKeys.
    for (QCheckBox* box : {popup_, sound_, execute_}) {
        // clicked fires only on a user action, not on setChecked, so showNotificationFlags can
        // fill the boxes without writing anything.
        connect(box, &QCheckBox::clicked, this,
                [this, channel](bool on) { writeNotificationFlag(channel, on); });
        ++channel;
    }
    // Selecting row 0 here runs showNotificationFlags before any account is open. With edit_
    // empty, that leaves every box clear.
    events_->setCurrentRow(0);
    return column({events_, popup_, sound_, execute_});
}

QWidget* AccountEditor::limitationsTab() {
    ratio_ = checkBox("ratioBox", "Enable ratio");
    ratioType_ = new QComboBox;
    ratioType_->setObjectName("ratioTypeChoice");
    for (const char* name : accounts::kRatioTypeNames)
        ratioType_->addItem(name);
    ratioUpload_ = spinBox("ratioUploadSpin", 1, 200);
    ratioDownload_ = spinBox("ratioDownloadSpin", 1, 200);
    ratioUnitUp_ = new QLabel("bytes");
    ratioUnitDown_ = new QLabel("bytes");
    connect(ratioType_, &QComboBox::currentIndexChanged, this, [this](int type) {
        // Ratio types 1 and 3 count files, and the others count bytes; both unit labels follow the
        // selected index.
        const QString unit = type == 1 || type == 3 ? "files" : "bytes";
        ratioUnitUp_->setText(unit);
        ratioUnitDown_->setText(unit);
    });
    quota_ = checkBox("quotaBox", "Enable disk quota");
    // The quota texts stay as typed, up to 20 characters. saveAccount judges them and can name
    // either field for focus.
    quotaCurrent_ = lineEdit("quotaCurrentField", 20);
    quotaMax_ = lineEdit("quotaMaxField", 20);

    auto* ratioGroup = new QGroupBox("Ratio");
    auto* ratioForm = new QFormLayout(ratioGroup);
    ratioForm->addRow(ratio_);
    ratioForm->addRow("Type", ratioType_);
    ratioForm->addRow("Upload", row({ratioUpload_, ratioUnitUp_}));
    ratioForm->addRow("Download", row({ratioDownload_, ratioUnitDown_}));
    auto* quotaGroup = new QGroupBox("Disk quota");
    auto* quotaForm = new QFormLayout(quotaGroup);
    quotaForm->addRow(quota_);
    quotaForm->addRow("Current", row({quotaCurrent_, new QLabel("bytes")}));
    quotaForm->addRow("Max", row({quotaMax_, new QLabel("bytes")}));
    return column({ratioGroup, quotaGroup});
}

// Builds one editable list and hands the list widget back through `list`, so showForm and form can
// fill and read it. The field and the Add, Delete and Clear buttons act on this list only.
QWidget* AccountEditor::fileList(const char* name, QListWidget** list) {
    *list = new QListWidget;
    (*list)->setObjectName(QString(name) + "List");
    QListWidget* items = *list;
    // Object names are built from `name`: "freeFiles" gives freeFilesList, freeFilesField,
    // freeFilesAddButton and so on.
    auto* input = lineEdit((QString(name) + "Field").toUtf8().constData());
    auto* add = new QPushButton("Add");
    add->setObjectName(QString(name) + "AddButton");
    auto* del = new QPushButton("Delete");
    del->setObjectName(QString(name) + "DeleteButton");
    auto* clear = new QPushButton("Clear");
    clear->setObjectName(QString(name) + "ClearButton");
    // Kept in memory until Save.
    auto addItem = [items, input] {
        const QString text = input->text().trimmed();
        // An entry is added only when it is non-empty after trimming and not already listed as an
        // exact match. The field clears either way.
        if (!text.isEmpty() && items->findItems(text, Qt::MatchExactly).isEmpty())
            items->addItem(text);
        input->clear();
    };
    connect(add, &QPushButton::clicked, this, addItem);
    connect(input, &QLineEdit::returnPressed, this, addItem);
    // Deleting the current item removes it from the list. With no current item, nothing happens.
    connect(del, &QPushButton::clicked, this, [items] { delete items->currentItem(); });
    connect(clear, &QPushButton::clicked, items, &QListWidget::clear);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(items, 1);
    layout->addWidget(input);
    layout->addLayout(row({add, del, clear}));
    return box;
}

QWidget* AccountEditor::filesTab() {
    auto* freeGroup = new QGroupBox("Free files");
    (new QVBoxLayout(freeGroup))->addWidget(fileList("freeFiles", &free_));
    auto* bannedGroup = new QGroupBox("Banned files");
    (new QVBoxLayout(bannedGroup))->addWidget(fileList("bannedFiles", &banned_));
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(freeGroup);
    layout->addWidget(bannedGroup);
    return page;
}

// ---- Opening, saving ----

bool AccountEditor::open(const std::string& name) {
    // The admin receives last_, the form of the last account opened or saved. An empty result
    // means the account could not be opened, and the form is left untouched.
    edit_ = owner_.accountAdmin().openAccount(name, last_);
    if (!edit_)
        return false;
    group_->clear();
    // The group choice is rebuilt on every open. Each item shows plain text and carries the raw
    // name as data, which showForm matches and form stores.
    for (const std::string& g : owner_.groups().choiceList())
        group_->addItem(plainText(g), QString::fromStdString(g));
    showForm(edit_->opened);
    last_ = edit_->opened;
    // Each open builds a new IP list over the users file, under the account's stored name and its
    // opened mode. Its callbacks redraw the rows and show errors over this editor.
    ipList_ = std::make_unique<policy::AccountIpList>(owner_.users(), edit_->previousName,
                                                      edit_->opened.block);
    ipList_->OnChanged = [this] { refreshIpRows(); };
    ipList_->OnWriteError = [this](const std::string& message) { showRefusal(this, message); };
    ipList_->ShowMessage = [this](const std::string& message) { showRefusal(this, message); };
    refreshIpRows();
    // The editor returns to the first event, then reads its flags for the account just opened.
    events_->setCurrentRow(0);
    showNotificationFlags();
    tabs_->setCurrentIndex(0);
    name_->setFocus();
    return true;
}

void AccountEditor::showForm(const accounts::AccountForm& f) {
    name_->setText(QString::fromStdString(f.name));
    password_->setText(QString::fromStdString(f.password));
    realName_->setText(QString::fromStdString(f.realName));
    email_->setText(QString::fromStdString(f.email));
    home_->setText(QString::fromStdString(f.homeDir));
    group_->setCurrentIndex(group_->findData(QString::fromStdString(f.group)));
    enable_->setChecked(f.enabled);
    picture_->setCurrentIndex(static_cast<int>(f.iconSel));
    homePerm_->setText(QString::fromStdString(f.homeDirPerm));
    homeBoxes_->set(f.homeDirPerm);
    entries_->setEntries(f.dirs);
    usersIp_->setChecked(f.usersIp);
    {
        // Signals are blocked so that setting the mode here does not run the toggled handler. That
        // handler would call setMode on whatever list ipList_ still holds and refresh too early.
        const QSignalBlocker quiet(blockAll_);
        (f.block ? blockAll_ : allowAll_)->setChecked(true);
    }
    maxUsers_->setChecked(f.maxUsers);
    maxUsersNum_->setValue(static_cast<int>(f.maxUsersNum));
    fullSvr_->setChecked(f.fullSvr);
    spy_->setChecked(f.spy);
    timeout_->setChecked(f.timeout);
    timeoutSecs_->setValue(static_cast<int>(f.timeoutSecs));
    pswd_->setChecked(f.pswd);
    who_->setChecked(f.who);
    kick_->setChecked(f.kick);
    ratio_->setChecked(f.ratio);
    // The stored ratio type is clamped to 0..3 before it selects an entry.
    ratioType_->setCurrentIndex(static_cast<int>(std::clamp<int64_t>(f.ratioType, 0, 3)));
    ratioUpload_->setValue(static_cast<int>(f.ratioUpload));
    ratioDownload_->setValue(static_cast<int>(f.ratioDownload));
    quota_->setChecked(f.quota);
    quotaCurrent_->setText(QString::fromStdString(f.quotaCurrent));
    quotaMax_->setText(QString::fromStdString(f.quotaMax));
    free_->clear();
    for (const std::string& item : f.freeFiles)
        free_->addItem(QString::fromStdString(item));
    banned_->clear();
    for (const std::string& item : f.bannedFiles)
        banned_->addItem(QString::fromStdString(item));
}

accounts::AccountForm AccountEditor::form() const {
    // The form starts from the opened one, so fields with no widget keep their opened values. It
    // then overwrites every field the editor shows.
    accounts::AccountForm f = edit_ ? edit_->opened : accounts::AccountForm{};
    f.name = utf8(name_);
    f.password = utf8(password_);
    f.realName = utf8(realName_);
    f.email = utf8(email_);
    f.homeDir = utf8(home_);
    // With no group selected the group name is empty; otherwise it is the raw name held in the
    // item's data.
    f.group = group_->currentIndex() < 0 ? "" : group_->currentData().toString().toStdString();
    f.enabled = enable_->isChecked();
    // With no picture selected, picture 0 is used.
    f.iconSel = std::max(0, picture_->currentIndex());
    f.usersIp = usersIp_->isChecked();
    f.block = blockAll_->isChecked();
    // allow is always stored as the opposite of block.
    f.allow = !f.block;
    f.maxUsers = maxUsers_->isChecked();
    f.maxUsersNum = maxUsersNum_->value();
    f.fullSvr = fullSvr_->isChecked();
    f.spy = spy_->isChecked();
    f.timeout = timeout_->isChecked();
    f.timeoutSecs = timeoutSecs_->value();
    f.pswd = pswd_->isChecked();
    f.who = who_->isChecked();
    f.kick = kick_->isChecked();
    f.ratio = ratio_->isChecked();
    f.ratioType = ratioType_->currentIndex();
    f.ratioUpload = ratioUpload_->value();
    f.ratioDownload = ratioDownload_->value();
    f.quota = quota_->isChecked();
    f.quotaCurrent = utf8(quotaCurrent_);
    f.quotaMax = utf8(quotaMax_);
    f.freeFiles.clear();
    for (int i = 0; i < free_->count(); ++i)
        f.freeFiles.push_back(free_->item(i)->text().toStdString());
    f.bannedFiles.clear();
    for (int i = 0; i < banned_->count(); ++i)
        f.bannedFiles.push_back(banned_->item(i)->text().toStdString());
    // The home rights come from the label, which holds the last text that was written
    // successfully.
    f.homeDirPerm = homePerm_->text().toStdString();
    f.dirs = entries_->entries();
    return f;
}

bool AccountEditor::save() {
    if (!edit_)
        return false;
    // The admin checks and writes the form. On a refusal it names a field to focus and possibly a
    // message, and the editor stays open with the typed values.
    const app::AdminOutcome o = owner_.accountAdmin().saveAccount(*edit_, form());
    if (!o.done) {
        focus(o.focus);
        if (!o.message.empty())
            showRefusal(this, o.message);
        return false;
    }
    // The saved form is kept as last_ for the next open. edit_ and ipList_ are dropped, so no
    // later immediate write can reach this account.
    last_ = edit_->opened;
    edit_.reset();
    ipList_.reset();
    Q_EMIT closed();
    return true;
}

void AccountEditor::cancel() {
    // Cancel drops the edit and the typed values; it does nothing to undo writes already made
    // through writeAtOnce.
    edit_.reset();
    ipList_.reset();
    Q_EMIT closed();
}

void AccountEditor::focus(app::Field field) {
    QWidget* target = nullptr;
    int tab = 0;
    // Every field except the two quota fields is on the General tab (0). The quota fields are on
    // Limitations (7).
    switch (field) {
        case app::Field::Name:
            target = name_;
            break;
        case app::Field::Password:
            target = password_;
            break;
        case app::Field::HomeDir:
            target = home_;
            break;
        case app::Field::Group:
            target = group_;
            break;
        case app::Field::QuotaCurrent:
            target = quotaCurrent_;
            tab = 7;
            break;
        case app::Field::QuotaMax:
            target = quotaMax_;
            tab = 7;
            break;
        case app::Field::None:
            return;
    }
    tabs_->setCurrentIndex(tab);
    target->setFocus();
}

bool AccountEditor::writeAtOnce(const platform::IniChange& change) {
    if (!edit_)
        return false;
    // The admin applies the change for this edit. On failure its message is shown here, and the
    // caller puts its widget back.
    const app::AdminOutcome o = owner_.accountAdmin().writeAtOnce(*edit_, change);
    if (!o.done && !o.message.empty())
        showRefusal(this, o.message);
    return o.done;
}

// ---- IP rules and notification flags ----

void AccountEditor::refreshIpRows() {
    std::vector<ModelRow> rows;
    if (ipList_) {
        size_t i = 0;
        // Each row key is the rule's position plus its address bytes, so two rules with the same
        // address still get distinct keys. A removal renumbers the later rules, so their rows are
        // removed and appended again.
        for (const policy::IpAccessRow& r : ipList_->rows())
            rows.push_back(ModelRow{QString::number(i++) + ":" + byteKey(r.ip),
                                    {plainText(r.ip), plainText(r.access), plainText(r.notes)}});
    }
    ipModel_.setRows(std::move(rows));
}

void AccountEditor::showNotificationFlags() {
    // With no current event row, the first event is used.
    const int event = std::max(0, events_->currentRow());
    const platform::IniFile& users = owner_.users().get();
    const std::string account = edit_ ? edit_->previousName : std::string();
    int channel = 0;
    for (QCheckBox* box : {popup_, sound_, execute_})
        box->setChecked(!account.empty() &&
                        users.readBool(account, kNotifyKeys[event][channel++], false));
}

void AccountEditor::writeNotificationFlag(int channel, bool on) {
    const int event = std::max(0, events_->currentRow());
    // When the write is impossible or fails, the boxes are reloaded from the file, which undoes
    // the click.
    if (!edit_ || !writeAtOnce([&](platform::IniFile& users) {
            return users.writeBool(edit_->previousName, kNotifyKeys[event][channel], on);
        }))
        showNotificationFlags();
}

}  // namespace gui
