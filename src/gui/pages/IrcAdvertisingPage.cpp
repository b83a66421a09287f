/*
 * Builds the advertising bot's page: a settings box, a box for the advertised channels, the
 * template, its variables and the account, tabs for the channel views, transcript and server log,
 * and a send line. Transcript lines come through a callback set on the bot in the constructor and
 * cleared in the destructor; server log lines come through ircLogLine. load() re-reads every
 * setting control, the channel list, the accounts and the template. It runs at construction, on
 * each show and on each state change of the advertising bot, while a change to the Accounts table
 * refills only the account list. Edits to channels, account and template go straight to
 * owner().ircBots(), and the widgets are then refilled from there.
 */
#include "gui/pages/IrcAdvertisingPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/IrcViews.h"
#include "gui/PlainText.h"
#include "gui/SettingControls.h"
#include "gui/pages/IrcAdminPage.h"

namespace gui {

using namespace config::setting;

IrcAdvertisingPage::IrcAdvertisingPage(Shell& shell, QWidget* parent) : Page(shell, parent) {
    irc::AdBot& bot = owner().ircBots().advertiser();
    auto* tabs = new QTabWidget;
    tabs->setObjectName("ircAdTabs");
    views_ = new IrcViews(bot.views(), makeTranscriptMenu(owner(), this));
    views_->setObjectName("ircAdViews");
    transcript_ = makeLineView("ircAdTranscript");
    serverLog_ = makeLineView("ircAdServerLog");
    // Lines already held by the bot are copied in once, before the callback takes over new ones.
    for (const std::string& line : bot.transcript())
        appendLine(transcript_, line);
    for (const std::string& line : bot.serverLog())
        appendLine(serverLog_, line);
    // The callback captures this, so the destructor must clear it before the page goes away.
    bot.OnTranscript = [this](const std::string& line) { appendLine(transcript_, line); };
    tabs->addTab(views_, "Channels");
    tabs->addTab(transcript_, "Transcript");
    tabs->addTab(serverLog_, "Server log");

    sendBox_ = new QLineEdit;
    sendBox_->setObjectName("ircAdSendBox");
    auto* sendButton = new QPushButton("Send");
    sendButton->setObjectName("ircAdSend");
    connect(sendBox_, &QLineEdit::returnPressed, this, &IrcAdvertisingPage::send);
    connect(sendButton, &QPushButton::clicked, this, &IrcAdvertisingPage::send);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(sendBox_);
    sendRow->addWidget(sendButton);

    auto* top = new QHBoxLayout;
    top->addWidget(settingsBox());
    top->addWidget(listsBox(), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs, 1);
    layout->addLayout(sendRow);
    load();
}

IrcAdvertisingPage::~IrcAdvertisingPage() {
    owner().ircBots().advertiser().OnTranscript = nullptr;
}

QWidget* IrcAdvertisingPage::settingsBox() {
    auto* form = new QFormLayout;
    // Each line edit goes into fields_, so load() can reload it and lock it while the service is
    // on.
    const auto field = [&](Id id, const char* objectName, const char* caption) {
        auto* edit = new SettingLineEdit(owner(), id);
        edit->setObjectName(objectName);
        fields_.push_back(edit);
        form->addRow(caption, edit);
    };
    field(AdvertiseServer, "ircAdServer", "Server:");
    field(AdvertiseChannel, "ircAdChannel", "Channel:");
    field(AdvertiseNick, "ircAdNick", "Nick:");
    // The lambda returns the box so it can be placed inline, while boxes_ keeps it for load().
    const auto box = [&](Id id, const char* objectName, const char* caption) {
        auto* b = new SettingCheckBox(owner(), id, caption);
        b->setObjectName(objectName);
        boxes_.push_back(b);
        return b;
    };
    // minutes_ is kept outside fields_, so load() reloads it but never disables it.
    minutes_ = new SettingLineEdit(owner(), AdvertiseTime);
    minutes_->setObjectName("ircAdMinutes");
    minutes_->setMaximumWidth(80);
    auto* every = new QHBoxLayout;
    every->addWidget(box(Advertise, "ircAdvertiseBox", "Advertise every:"));
    every->addWidget(minutes_);
    every->addWidget(new QLabel("minutes"));
    every->addStretch();

    auto* connectButton = new QPushButton("Connect");
    connectButton->setObjectName("ircAdConnect");
    auto* disconnectButton = new QPushButton("Disconnect");
    disconnectButton->setObjectName("ircAdDisconnect");
    connect(connectButton, &QPushButton::clicked, this,
            [this] { owner().ircBots().connectAdvertiser(); });
    connect(disconnectButton, &QPushButton::clicked, this,
            [this] { owner().ircBots().disconnectAdvertiser(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(box(AdvertiseConnect, "ircAdConnectBox", "Connect to irc on start"));
    buttons->addStretch();
    buttons->addWidget(connectButton);
    buttons->addWidget(disconnectButton);

    auto* group = new QGroupBox("IRC Advertising");
    auto* column = new QVBoxLayout(group);
    column->addLayout(form);
    column->addLayout(every);
    column->addLayout(buttons);
    column->addStretch();
    return group;
}

QWidget* IrcAdvertisingPage::listsBox() {
    channels_ = new QListWidget;
    channels_->setObjectName("ircAdChannels");
    auto* add = new QPushButton("Add");
    auto* edit = new QPushButton("Edit");
    auto* remove = new QPushButton("Remove");
    edit->setEnabled(false);
    // currentRowChanged gives -1 once nothing is current, which disables "Edit". "Remove" stays
    // enabled and checks the row itself.
    connect(channels_, &QListWidget::currentRowChanged, edit,
            [edit](int row) { edit->setEnabled(row >= 0); });
    connect(add, &QPushButton::clicked, this, &IrcAdvertisingPage::addChannel);
    connect(edit, &QPushButton::clicked, this, &IrcAdvertisingPage::editChannel);
    // The list is refilled even when no row was current, so it always matches the stored channels.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (channels_->currentRow() >= 0)
            owner().ircBots().removeAdChannel(static_cast<size_t>(channels_->currentRow()));
        fillChannels();
    });
    auto* channelButtons = new QVBoxLayout;
    channelButtons->addWidget(add);
    channelButtons->addWidget(edit);
    channelButtons->addWidget(remove);
    channelButtons->addStretch();

    account_ = new QComboBox;
    account_->setObjectName("ircAdAccount");
    // activated fires only on a user's choice. Index 0 is the blank entry and stores an empty
    // account; any other index turns the byte key in its item data back into the name.
    connect(account_, &QComboBox::activated, this, [this](int index) {
        owner().ircBots().setAdAccount(index <= 0 ? std::string()
                                                  : keyBytes(account_->itemData(index).toString()));
    });

    template_ = new QPlainTextEdit;
    template_->setObjectName("ircAdTemplate");
    // loadingTemplate_ keeps loadTemplate()'s own setPlainText from being written back as an edit.
    connect(template_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loadingTemplate_)
            owner().ircBots().setAdTemplate(template_->toPlainText().toStdString());
    });

    auto* variables = new QTreeWidget;
    variables->setObjectName("ircAdVariables");
    variables->setHeaderLabels({"Variable", "Description"});
    variables->setRootIsDecorated(false);
    // kAdVariables yields one row per variable, showing its name and description.
    for (const irc::AdVariable& v : irc::kAdVariables)
        variables->addTopLevelItem(new QTreeWidgetItem({v.name, v.description}));
    variables->resizeColumnToContents(0);
    // The variable's name is added to the stored template first; loadTemplate() then sees a
    // different text, replaces the editor's content and moves the cursor to the end.
    connect(variables, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        owner().ircBots().appendAdVariable(item->text(0).toStdString());
        loadTemplate();
    });

    auto* preview = new QPushButton("Preview");
    preview->setObjectName("ircAdPreview");
    connect(preview, &QPushButton::clicked, this, [this] {
        // The preview is capped at kMessageChars and shown as plain text, so markup in it is not
        // rendered.
        QMessageBox box(QMessageBox::Information, window()->windowTitle(),
                        plainText(owner().ircBots().advertiser().preview(), kMessageChars),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Channels"), 0, 0);
    grid->addWidget(channels_, 1, 0);
    grid->addLayout(channelButtons, 1, 1);
    grid->addWidget(new QLabel("Template"), 0, 2);
    grid->addWidget(template_, 1, 2);
    grid->addWidget(variables, 1, 3);
    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(new QLabel("Account"));
    accountRow->addWidget(account_, 1);
    accountRow->addWidget(preview);
    grid->addLayout(accountRow, 2, 0, 1, 4);
    // Columns 2 and 3, the template and its variables, take twice the channel list's share of
    // extra width; column 1, the buttons, takes none.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(3, 2);
    auto* group = new QGroupBox("Advertisement");
    group->setLayout(grid);
    return group;
}

void IrcAdvertisingPage::showEvent(QShowEvent* event) {
    load();
    Page::showEvent(event);
}

void IrcAdvertisingPage::load() {
    const irc::AdBot& bot = owner().ircBots().advertiser();
    for (SettingLineEdit* f : fields_) {
        f->load();
        // The server, channel and nick fields are locked while serviceOn() is true.
        f->setEnabled(!bot.serviceOn());
    }
    minutes_->load();
    for (SettingCheckBox* b : boxes_)
        b->load();
    fillChannels();
    fillAccounts();
    loadTemplate();
}

void IrcAdvertisingPage::fillChannels() {
    // The current row is kept across the refill and clamped: row 3 with 2 channels left gives
    // min(3, 1) = 1, and an empty list gives -1, meaning no row.
    const int row = channels_->currentRow();
    channels_->clear();
    for (const std::string& channel : owner().ircBots().adChannelList())
        channels_->addItem(plainText(channel, 64));
    channels_->setCurrentRow(std::min(row, channels_->count() - 1));
}

void IrcAdvertisingPage::fillAccounts() {
    const std::string chosen = owner().settings().adAccount;
    // Signals stay blocked while the list is rebuilt. The first item added becomes current, so the
    // blank entry stays chosen unless a name equals the stored account; if two names are equal,
    // the later one wins.
    const QSignalBlocker block(account_);
    account_->clear();
    account_->addItem(QString());
    for (const std::string& name : owner().ircBots().accountNames()) {
        account_->addItem(plainText(name, 64), byteKey(name));
        if (name == chosen)
            account_->setCurrentIndex(account_->count() - 1);
    }
}

void IrcAdvertisingPage::loadTemplate() {
    // Any "\r\n" becomes "\n", the line end the editor returns, so the comparison below finds no
    // difference when nothing changed.
    const QString text = QString::fromStdString(irc::joinLines(owner().ircBots().adTemplateLines()))
                             .replace("\r\n", "\n");
    // Skipping an equal text leaves the cursor where the user is typing.
    if (template_->toPlainText() == text)
        return;
    loadingTemplate_ = true;
    template_->setPlainText(text);
    // After a replacement the cursor goes to the end, where an appended variable lands.
    template_->moveCursor(QTextCursor::End);
    loadingTemplate_ = false;
}

void IrcAdvertisingPage::addChannel() {
    bool ok = false;
    // ok stays false on Cancel, so nothing is added; the answer is trimmed, and the list is
    // refilled either way.
    const QString answer = QInputDialog::getText(this, "Advertise to a new channel", "Channel",
                                                 QLineEdit::Normal, QString(), &ok);
    if (ok)
        owner().ircBots().addAdChannel(answer.trimmed().toStdString());
    fillChannels();
}

void IrcAdvertisingPage::editChannel() {
    const int row = channels_->currentRow();
    const auto& list = owner().ircBots().adChannelList();
    // The row is checked against the stored list, which may be shorter than the widget's list.
    if (row < 0 || static_cast<size_t>(row) >= list.size())
        return;
    bool ok = false;
    const QString answer =
        QInputDialog::getText(this, "Edit a channel", "Channel", QLineEdit::Normal,
                              QString::fromStdString(list[static_cast<size_t>(row)]), &ok);
    if (ok)
        owner().ircBots().editAdChannel(static_cast<size_t>(row), answer.trimmed().toStdString());
    fillChannels();
}

void IrcAdvertisingPage::send() {
    // As on the admin page, the box is cleared first and the text goes to the bot untrimmed.
    const std::string text = sendBox_->text().toStdString();
    sendBox_->clear();
    owner().ircBots().advertiser().send(text);
}

void IrcAdvertisingPage::tableChanged(app::Table table) {
    // The account names come from the Accounts table, so only the account list is refilled.
    if (table == app::Table::Accounts)
        fillAccounts();
}

void IrcAdvertisingPage::ircStateChanged(app::IrcBot bot) {
    if (bot == app::IrcBot::Advertising)
        load();
}

// Only the advertising bot's lines land in the server log tab.
void IrcAdvertisingPage::ircLogLine(app::IrcBot bot, const std::string& line) {
    if (bot == app::IrcBot::Advertising)
        appendLine(serverLog_, line);
}

}  // namespace gui
