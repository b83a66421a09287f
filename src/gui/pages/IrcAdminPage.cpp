/*
 * Builds the administration bot's page: three setting fields and a connect-on-start box, "Connect"
 * and "Disconnect", the bot's channel views above its raw log in a splitter, and a send line.
 * load() re-reads the settings and disables the fields while the bot reports fieldsLocked(). It
 * runs at construction, on each show and on each state change of the admin bot. Log lines already
 * held are copied in once; later ones arrive through ircLogLine.
 */
#include "gui/pages/IrcAdminPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/IrcViews.h"
#include "gui/SettingControls.h"

namespace gui {

using namespace config::setting;

QMenu* makeTranscriptMenu(app::Owner& owner, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The lambdas hold owner by reference, so owner must outlive the menu. Passing parent as the
    // context drops the connections once parent is destroyed.
    menu->addAction("Advertise Tarnby FTP Server", parent,
                    [&owner] { owner.ircBots().advertiseProduct(); });
    menu->addAction("Clear chat window", parent, [&owner] { owner.ircBots().clearAdminChat(); });
    return menu;
}

IrcAdminPage::IrcAdminPage(Shell& shell, QWidget* parent) : Page(shell, parent) {
    app::IrcBots& bots = owner().ircBots();
    auto* form = new QFormLayout;
    // Each field goes into fields_ as well as the form, so load() can reload and lock every one of
    // them.
    const auto field = [&](Id id, const char* objectName, const char* caption) {
        auto* edit = new SettingLineEdit(owner(), id);
        edit->setObjectName(objectName);
        fields_.push_back(edit);
        form->addRow(caption, edit);
    };
    field(IrcAdminServer, "ircAdminServer", "Server:");
    field(IrcAdminChannel, "ircAdminChannel", "Channel:");
    field(IrcAdminNick, "ircAdminNick", "Nick:");
    connectOnStart_ = new SettingCheckBox(owner(), IrcAdminConnect, "Connect to irc on start");
    connectOnStart_->setObjectName("ircAdminConnectBox");
    connect_ = new QPushButton("Connect");
    connect_->setObjectName("ircAdminConnect");
    disconnect_ = new QPushButton("Disconnect");
    disconnect_->setObjectName("ircAdminDisconnect");
    connect(connect_, &QPushButton::clicked, this, [this] { owner().ircBots().connectAdmin(); });
    connect(disconnect_, &QPushButton::clicked, this,
            [this] { owner().ircBots().disconnectAdmin(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(connectOnStart_);
    buttons->addStretch();
    buttons->addWidget(connect_);
    buttons->addWidget(disconnect_);
    auto* settings = new QGroupBox("IRC Admin");
    auto* settingsColumn = new QVBoxLayout(settings);
    settingsColumn->addLayout(form);
    settingsColumn->addLayout(buttons);

    // The shared transcript menu is created here with the page as its parent.
    views_ = new IrcViews(bots.admin().views(), makeTranscriptMenu(owner(), this));
    views_->setObjectName("ircAdminViews");
    rawLog_ = makeLineView("ircAdminRawLog", static_cast<int>(irc::kMaxRawLogLines));
    // Lines logged before the page existed are replayed here, in order.
    for (const std::string& line : bots.admin().rawLog())
        appendLine(rawLog_, line);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(views_);
    split->addWidget(rawLog_);
    // The 3:1 stretch gives the channel views about three quarters of the split's height, the raw
    // log the rest.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    sendBox_ = new QLineEdit;
    sendBox_->setObjectName("ircAdminSendBox");
    auto* sendButton = new QPushButton("Send");
    sendButton->setObjectName("ircAdminSend");
    connect(sendBox_, &QLineEdit::returnPressed, this, &IrcAdminPage::send);
    connect(sendButton, &QPushButton::clicked, this, &IrcAdminPage::send);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(sendBox_);
    sendRow->addWidget(sendButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addWidget(split, 1);
    layout->addLayout(sendRow);
    load();
}

void IrcAdminPage::showEvent(QShowEvent* event) {
    load();
    Page::showEvent(event);
}

void IrcAdminPage::load() {
    const irc::AdminBot& bot = owner().ircBots().admin();
    for (SettingLineEdit* f : fields_) {
        f->load();
        // The fields are re-enabled as soon as a later load() finds fieldsLocked() false.
        f->setEnabled(!bot.fieldsLocked());
    }
    // The connect-on-start box is reloaded but never locked.
    connectOnStart_->load();
}

void IrcAdminPage::send() {
    // The text is read before the box is cleared and passed on as typed, with no trimming here.
    const std::string text = sendBox_->text().toStdString();
    sendBox_->clear();
    owner().ircBots().admin().send(text);
}

// Only the admin bot's changes reload this page.
void IrcAdminPage::ircStateChanged(app::IrcBot bot) {
    if (bot == app::IrcBot::Admin)
        load();
}

// Lines from the other bot go to its own page.
void IrcAdminPage::ircLogLine(app::IrcBot bot, const std::string& line) {
    if (bot == app::IrcBot::Admin)
        appendLine(rawLog_, line);
}

}  // namespace gui
