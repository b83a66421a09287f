/*
 * Lists the sessions online, with actions on the selected one and a details panel. The owner's
 * usersOnline object holds the selection: selectionChanged copies the view's selection into it,
 * and refresh copies it back into the view after rebuilding the rows from the online table, with
 * refreshing_ blocking the echo. The seven list actions are enabled only while a session is
 * selected, and each one forwards to usersOnline or opens a message dialog. The details panel is
 * redrawn whenever usersOnline calls OnDetailsChanged, a hook set in the constructor and cleared
 * in the destructor.
 */
#include "gui/pages/UsersOnlinePage.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/Icons.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

namespace {

// The number of account icons loaded into pictures_, which each row's icon number indexes.
constexpr int kPictures = 12;

QLabel* plainLabel(const char* objectName) {
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A 10 000-character name is cut by the label, never widens the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The minimum width keeps a label from shrinking to nothing under the Ignored horizontal
    // policy.
    label->setMinimumWidth(60);
    return label;
}

}  // namespace

UsersOnlinePage::UsersOnlinePage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_({"ID", "Username", "IP"}) {
    for (int i = 0; i < kPictures; ++i)
        pictures_.push_back(accountIcon(i));
    list_ = makeListView(&model_, "onlineList");
    list_->setColumnWidth(0, 90);
    list_->setColumnWidth(1, 220);

    // The context menu reuses these action objects, so the enabled state that updateActions sets
    // carries into it.
    message_ = makeAction(this, "sendMessageAction", "Send message");
    spy_ = makeAction(this, "spyAction", "Spy on user");
    kick_ = makeAction(this, "kickAction", "Kick");
    kickMessage_ = makeAction(this, "kickMessageAction", "Kick and message");
    banUser_ = makeAction(this, "banUserAction", "User");
    banIp_ = makeAction(this, "banIpAction", "IP");
    banBoth_ = makeAction(this, "banBothAction", "User and IP");
    connect(message_, &QAction::triggered, this, &UsersOnlinePage::sendMessage);
    connect(spy_, &QAction::triggered, this, &UsersOnlinePage::spy);
    connect(kick_, &QAction::triggered, this, &UsersOnlinePage::kick);
    connect(kickMessage_, &QAction::triggered, this, &UsersOnlinePage::kickAndMessage);
    connect(banUser_, &QAction::triggered, this, [this] { ban(admin::BanWhat::User); });
    connect(banIp_, &QAction::triggered, this, [this] { ban(admin::BanWhat::Ip); });
    connect(banBoth_, &QAction::triggered, this, [this] { ban(admin::BanWhat::UserAndIp); });
    connect(list_, &QTreeView::doubleClicked, this, &UsersOnlinePage::sendMessage);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UsersOnlinePage::selectionChanged);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addActions({message_, spy_, kick_, kickMessage_});
        QMenu* banMenu = menu.addMenu("Ban");
        // The Ban submenu itself follows kick_'s enabled state, which updateActions sets together
        // with the three ban actions.
        banMenu->setEnabled(kick_->isEnabled());
        banMenu->addActions({banUser_, banIp_, banBoth_});
        // exec blocks until the menu closes; the menu lives on the stack and is destroyed when the
        // lambda ends.
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(message_, "Message"));
    buttons->addWidget(makeButton(kick_));
    auto* banButton = makeButton(banUser_, "Ban");
    banButton->setObjectName("banButton");
    buttons->addWidget(banButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeHeadings());
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    layout->addWidget(makeDetails());

    // The hook captures this, so the destructor must clear it before the page is destroyed.
    usersOnline().OnDetailsChanged = [this] { showDetails(); };
    refresh();
    showDetails();
}

UsersOnlinePage::~UsersOnlinePage() {
    usersOnline().OnDetailsChanged = nullptr;
}

admin::UsersOnline& UsersOnlinePage::usersOnline() {
    return owner().usersOnline();
}

QWidget* UsersOnlinePage::makeHeadings() {
    userHeading_ = plainLabel("userHeading");
    connectedHeading_ = plainLabel("connectedHeading");
    QFont bold = userHeading_->font();
    bold.setBold(true);
    userHeading_->setFont(bold);
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(userHeading_, 1);
    row->addWidget(connectedHeading_, 1);
    return box;
}

QLabel* UsersOnlinePage::detailField(const char* objectName) {
    return plainLabel(objectName);
}

QWidget* UsersOnlinePage::makeDetails() {
    user_ = detailField("userField");
    ip_ = detailField("ipField");
    lastCommand_ = detailField("lastCommandField");
    connectedSince_ = detailField("connectedSinceField");
    file_ = detailField("fileField");
    // "User:" and "IP:" have their own menu: copy the text, message, kick.
    for (QLabel* field : {user_, ip_}) {
        // Each field gets its own actions, parented to it. Copy copies the field's current text,
        // while Message and Kick act on the owner's selected session, and updateActions does not
        // enable or disable them.
        QAction* copy = makeAction(field, "copyAction", "Copy");
        connect(copy, &QAction::triggered, field,
                [field] { QGuiApplication::clipboard()->setText(field->text()); });
        QAction* message = makeAction(field, "messageAction", "Message");
        connect(message, &QAction::triggered, this, &UsersOnlinePage::sendMessage);
        QAction* kickIt = makeAction(field, "kickAction", "Kick");
        connect(kickIt, &QAction::triggered, this, &UsersOnlinePage::kick);
        addContextMenu(field, {copy, message, kickIt});
    }
    auto* info = new QGroupBox("Info");
    info->setObjectName("infoGroup");
    auto* form = new QFormLayout(info);
    form->addRow("User:", user_);
    form->addRow("IP:", ip_);
    form->addRow("Last command at:", lastCommand_);
    form->addRow("Connected since:", connectedSince_);
    form->addRow("File:", file_);

    sessionUp_ = detailField("sessionUpField");
    sessionDown_ = detailField("sessionDownField");
    overallDown_ = detailField("overallDownField");
    overallUp_ = detailField("overallUpField");
    progress_ = new QProgressBar;
    progress_->setObjectName("progressBar");
    progress_->setRange(0, 100);
    auto* transfers = new QGroupBox("Transfers");
    transfers->setObjectName("transfersGroup");
    auto* grid = new QGridLayout(transfers);
    grid->addWidget(new QLabel("Session"), 0, 0);
    grid->addWidget(new QLabel("up:"), 0, 1);
    grid->addWidget(sessionUp_, 0, 2);
    grid->addWidget(new QLabel("down:"), 0, 3);
    grid->addWidget(sessionDown_, 0, 4);
    grid->addWidget(new QLabel("Overall"), 1, 0);
    grid->addWidget(new QLabel("down:"), 1, 1);
    grid->addWidget(overallDown_, 1, 2);
    grid->addWidget(new QLabel("up:"), 1, 3);
    grid->addWidget(overallUp_, 1, 4);
    grid->addWidget(progress_, 2, 0, 1, 5);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);

    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(info, 3);
    row->addWidget(transfers, 2);
    return box;
}

// ---- The list ----

void UsersOnlinePage::tableChanged(app::Table table) {
    if (table == app::Table::Online)
        refresh();
}

void UsersOnlinePage::refresh() {
    const policy::OnlineTable& online = owner().online();
    std::vector<ModelRow> rows;
    rows.reserve(online.size());
    online.forEach([&](const policy::OnlineRow& row) {
        // Icon numbers outside 0 to 11, such as -1 or 12, fall back to icon 0.
        const long long picture = row.icon >= 0 && row.icon < kPictures ? row.icon : 0;
        // The session id is the row key. rowOfKey matches it later, and selectionChanged parses it
        // back into an id.
        rows.push_back(
            ModelRow{QString::fromStdString(row.id),
                     {QString::fromStdString(row.id), plainText(row.account), plainText(row.ip)},
                     false,
                     pictures_[static_cast<size_t>(picture)]});
    });
    // While refreshing_ is set, selectionChanged ignores the signals from setRows, clearSelection
    // and setCurrentIndex, so the owner's selection is not overwritten during the rebuild.
    refreshing_ = true;
    model_.setRows(std::move(rows));
    // The view follows the owner's selection; a session that left takes it with it.
    if (const auto id = usersOnline().selected()) {
        // Keys are decimal ids, so id 42 looks up the key "42".
        const int row = model_.rowOfKey(QString::number(*id));
        if (row < 0) {
            list_->clearSelection();
            usersOnline().clearSelection();
        } else if (list_->currentIndex().row() != row ||
                   !list_->selectionModel()->isRowSelected(row)) {
            // Runs only when the view's current or selected row differs from the owner's, which
            // avoids needless selection signals.
            list_->setCurrentIndex(model_.index(row, 0));
        }
    } else if (list_->selectionModel()->hasSelection()) {
        list_->clearSelection();
    }
    refreshing_ = false;
    // Brings the actions in line with the owner's selection after any of the changes above.
    updateActions();
}

// Sets the view's current row; the selectionChanged handler passes it on to usersOnline. The
// result reports whether the owner now has this id selected. An id that is not in the list returns
// false and leaves the selection unchanged.
bool UsersOnlinePage::selectSession(engine::SessionIdType id) {
    const int row = model_.rowOfKey(QString::number(id));
    if (row < 0)
        return false;
    list_->setCurrentIndex(model_.index(row, 0));
    return usersOnline().selected() == id;
}

void UsersOnlinePage::selectionChanged() {
    if (refreshing_)
        return;
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    // Only the first selected row is used.
    const ModelRow* row = rows.isEmpty() ? nullptr : model_.rowAt(rows.first().row());
    if (row)
        usersOnline().select(row->key.toULongLong());
    else
        usersOnline().clearSelection();
    updateActions();
}

void UsersOnlinePage::updateActions() {
    const bool selected = usersOnline().selected().has_value();
    for (QAction* a : {message_, spy_, kick_, kickMessage_, banUser_, banIp_, banBoth_})
        a->setEnabled(selected);
}

void UsersOnlinePage::showDetails() {
    // Every field is rewritten from the owner's current details. Session text goes through
    // plainText, while transfer figures are set as given.
    const admin::SessionDetails& d = usersOnline().details();
    userHeading_->setText(plainText(d.userHeading));
    connectedHeading_->setText(plainText(d.connectedHeading));
    user_->setText(plainText(d.user));
    ip_->setText(plainText(d.ip));
    lastCommand_->setText(plainText(d.lastCommandAt));
    connectedSince_->setText(plainText(d.connectedSince));
    file_->setText(plainText(d.file));
    file_->setToolTip(plainText(d.file));
    sessionUp_->setText(QString::fromStdString(d.sessionUp));
    sessionDown_->setText(QString::fromStdString(d.sessionDown));
    overallDown_->setText(QString::fromStdString(d.overallDown));
    overallUp_->setText(QString::fromStdString(d.overallUp));
    progress_->setValue(d.progress);
}

// ---- Actions ----

void UsersOnlinePage::sendMessage() {
    openMessage(false);
}

void UsersOnlinePage::kickAndMessage() {
    openMessage(true);
}

void UsersOnlinePage::openMessage(bool kickAfter) {
    if (!usersOnline().selected())
        return;
    // Only one message dialog exists at a time: an open one is closed first, and WA_DeleteOnClose
    // then deletes it.
    if (dialog_)
        dialog_->close();
    // A session missing from the online table still gets a dialog, with an empty name.
    const policy::OnlineRow* row = owner().online().findOnlineRow(*usersOnline().selected());
    dialog_ = new MessageDialog(plainText(row ? row->account : std::string()), sendTimeStamp_,
                                kickAfter, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The lambdas capture the raw dialog pointer rather than dialog_, because dialog_ may point to
    // a newer dialog by the time this one finishes.
    connect(dialog_, &QDialog::accepted, this, [this, dialog = dialog_.data()] {
        // The time-stamp choice is kept whether the dialog is accepted or rejected, and it seeds
        // the next dialog.
        sendTimeStamp_ = dialog->timeStamp();
        usersOnline().sendMessage(dialog->text().toStdString(), dialog->timeStamp(),
                                  dialog->kick());
    });
    connect(dialog_, &QDialog::rejected, this,
            [this, dialog = dialog_.data()] { sendTimeStamp_ = dialog->timeStamp(); });
    // open() shows the dialog window-modal and returns at once.
    dialog_->open();
}

void UsersOnlinePage::kick() {
    // Acts on the owner's current selection, not on the view.
    usersOnline().kickSelected();
}

void UsersOnlinePage::ban(admin::BanWhat what) {
    usersOnline().banSelected(what);
}

void UsersOnlinePage::spy() {
    const auto id = usersOnline().selected();
    const policy::OnlineRow* row = id ? owner().online().findOnlineRow(*id) : nullptr;
    // A selected id that is no longer in the online table opens nothing.
    if (row)
        owner().spyWindows().open(*id, row->account);
}

}  // namespace gui
