// Drives the real window with a real client connected and saves a screenshot of every page:
//   gui_tour OUTPUT_DIRECTORY
// Run under Xvfb by scripts/screenshots.
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTcpServer>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <filesystem>

#include "GuiHarness.h"
#include "gui/FrmMSNPopUp.h"
#include "gui/PageRegistry.h"
#include "gui/PopUps.h"
#include "gui/SpyWindowView.h"
#include "gui/pages/AccountsPage.h"
#include "gui/pages/AddBanDialog.h"
#include "gui/pages/AdministratorsPage.h"
#include "gui/pages/HomePage.h"
#include "gui/pages/MessageDialog.h"
#include "gui/pages/PasswordDialog.h"
#include "gui/pages/UsersOnlinePage.h"
#include "platform/DrivePath.h"
#include "support/Ngircd.h"

namespace {

// A port nobody listens on now, so that the pictures show a real one (not 0).
int freePort() {
    // Binds port 0 on localhost so the system picks a free port, then returns it. The port is
    // released when probe goes out of scope, so another process could take it before the server
    // binds.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Waits 300 ms for layout and painting to settle, grabs the widget into a pixmap and saves it. It
// prints "saved" or "FAILED" with the path, so the run's output lists every picture.
bool save(QWidget* widget, const QString& path) {
    QTest::qWait(300);
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Without an argument the pictures go to "docs". mkpath also creates any missing parent
    // folders.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs");
    QDir().mkpath(out);

    guitest::GuiHarness h;
    config::SettingsStore& store = h.owner->store();
    h.owner->lifecycle().setHost("ftp.example.org");
    // Three status-bar column templates, so the window's panels show real values in every picture.
    store.writeString(config::kTarnbyFtp, "column 1", "%Server info%");
    store.writeString(config::kTarnbyFtp, "column 2", "%Users online%");
    store.writeString(config::kTarnbyFtp, "column 3", "%TNBY uptime%  %Server upload% KB/s");
    h.owner->accountAdmin().newGroup("staff");
    h.owner->accountAdmin().saveAdmin("", {"root", "s3cret", true});
    h.addAccount("demo", "demo");
    // The ads folder must exist before chooseFile points the text advertiser into it.
    h.dir.write("ads/.keep", "");
    h.owner->textAdvertising().chooseFile(h.dir.file("ads/tarnby"));
    h.owner->textAdvertising().setEnabled(true);
    h.window.setToolbarButtons({"toggle", "copyInfo", "usersOnlinePage", "logsPage"});
    // The guest account is created and its home directory is then deleted, so that client's login
    // is refused later.
    std::filesystem::remove_all(h.addAccount("guest", "guest"));
    app::AccountChange inStaff;
    inStaff.group = "staff";
    h.owner->accountAdmin().changeAccount("demo", inStaff);
    // Writes one directory entry for demo: the harness folder as a drive path with a trailing
    // backslash, and the rights string "R----LS-".
    h.owner->users().updateAccount("demo", [&](platform::IniFile& users) {
        return accounts::writeDirEntries(
            users, "demo", {{platform::driveFromPosix(h.dir.path()) + "\\", "R----LS-"}});
    });
    h.owner->lifecycle().setBindText("127.0.0.1");
    h.owner->lifecycle().setPort(std::to_string(freePort()));
    // Triggering the toggle starts the server on the free port set above. ListenPort then gives
    // the port the clients connect to.
    h.window.toggleAction()->trigger();
    const int port = h.owner->server().ListenPort();
    h.window.resize(1000, 640);
    h.window.show();

    // One client logged in and staying; one refused because its home directory is gone.
    auto demo = h.startClient({"watch", QString::number(port), "demo", "demo"});
    auto guest = h.startClient({"stay", QString::number(port), "guest", "guest"});
    // 3.5 s lets both logins finish and a few status ticks run before the pictures are taken.
    QTest::qWait(3500);  // logins, then a few status ticks
    guest->closeWriteChannel();
    h.owner->bans().banPermanently("203.0.113.7", "Anti-hammer");
    h.owner->bans().banPermanently("guest", "Local user");
    auto* online = static_cast<gui::UsersOnlinePage*>(h.window.page("usersOnlinePage"));
    // A spy window is opened only when a session is listed. The session is selected by its row
    // key, read as a number.
    if (online->model().rowCount() > 0) {
        online->selectSession(online->model().rowAt(0)->key.toULongLong());
        online->spy();
    }
    // Sends FTP commands through the demo client's input, so the logs and the spy window have
    // traffic to show.
    demo->write("PWD\nTYPE I\nSYST\nCWD pub\n");
    QTest::qWait(1200);

    // Both IRC bots on a local IRC server (when ngircd is installed), with a visitor talking.
    irctest::Ngircd ircServer;
    std::unique_ptr<irc::TXiRC> visitor;
    // If the IRC server cannot be started, the whole IRC section is skipped and the bot pages show
    // no connections.
    if (ircServer.start()) {
        using namespace config::setting;
        const std::string server = "127.0.0.1:" + std::to_string(ircServer.port());
        app::Owner& o = *h.owner;
        o.changeSetting(IrcAdminServer, server);
        o.changeSetting(IrcAdminChannel, std::string("#tarnby"));
        o.changeSetting(IrcAdminNick, std::string("tarnbot"));
        o.changeSetting(AdvertiseServer, server);
        o.changeSetting(AdvertiseChannel, std::string("#tarnby"));
        o.changeSetting(AdvertiseNick, std::string("adbot"));
        o.changeSetting(Advertise, true);
        app::IrcBots& bots = o.ircBots();
        bots.addAdChannel("#tarnby");
        bots.setAdTemplate("Free files at ftp://%address%:%port%/\nLog in as %account%");
        bots.setAdAccount("demo");
        bots.connectAdmin();
        bots.connectAdvertiser();
        visitor = std::make_unique<irc::TXiRC>(o.loop());
        visitor->Host = "127.0.0.1";
        visitor->Port = ircServer.port();
        visitor->User = {"alice", "", "Alice", "alice@example.org", ""};
        // The visitor joins and speaks only after login succeeds. Its message carries tags so the
        // picture shows them as typed.
        visitor->OnLoggedIn = [&](const std::string&, const std::string&) {
            visitor->Join("#tarnby");
            visitor->Say("#tarnby", "hello bots <b>not bold</b>");
        };
        visitor->Connect();
        QTest::qWait(3000);
        bots.advertiser().advertise();
        bots.admin().send("Welcome, alice");
        QTest::qWait(1500);
    }

    bool ok = true;
    // Takes one picture per registered page, named from its title in lower case with spaces turned
    // into dashes: "Users online" becomes window-users-online.png.
    for (const gui::PageEntry& entry : gui::pageEntries()) {
        h.window.showPage(entry.objectName);
        if (QString(entry.objectName) == "homePage") {
            auto* home = static_cast<gui::HomePage*>(h.window.page("homePage"));
            auto* list = home->findChild<QTreeView*>("newsList");
            // Selects the first news item so the Home picture shows a selected row.
            list->setCurrentIndex(home->model().index(0, 0));
        }
        const QString name = QString(entry.title).toLower().replace(' ', '-');
        // save() is called before "&& ok", so a failed picture never skips later ones. ok stays
        // false once any save fails.
        ok = save(&h.window, out + "/window-" + name + ".png") && ok;
    }
    // A spy view exists only if the spy above was opened.
    if (gui::SpyWindowView* spy = h.window.spyViews()->view(0)) {
        ok = save(spy, out + "/window-spy.png") && ok;
        spy->close();
    }
    h.window.showPage("usersOnlinePage");
    online->sendMessage();
    if (online->messageDialog()) {
        ok = save(online->messageDialog(), out + "/dialog-message.png") && ok;
        online->messageDialog()->reject();
    }
    if (QDialog* customize = h.window.customizeToolbar()) {
        ok = save(customize, out + "/dialog-customize-toolbar.png") && ok;
        customize->reject();
    }
    {
        // The dialog lives only inside this block and is destroyed right after its picture.
        gui::AddBanDialog addBan(*h.owner, std::nullopt, &h.window);
        addBan.show();
        ok = save(&addBan, out + "/dialog-add-ban.png") && ok;
    }
    h.window.showPopUp("User connected", "User demo (127.0.0.1) has connected.");
    // Waits one second so the pop-up has finished sliding in before it is grabbed.
    QTest::qWait(1000);  // slid in
    if (!h.window.popUps().windows().isEmpty())
        ok = save(h.window.popUps().windows().first(), out + "/popup.png") && ok;

    // The account editor's tabs, the wizard and the account dialogs.
    h.window.showPage("accountsPage");
    auto* accounts = static_cast<gui::AccountsPage*>(h.window.page("accountsPage"));
    if (accounts->wizard())
        accounts->wizard()->close();  // opened at start, when there was no account yet
    accounts->selectAccount("demo");
    accounts->editUser();
    QTabWidget* tabs = accounts->editor()->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // On tab index 2, the first row of the editor's entries list is selected before the grab.
        if (i == 2)
            accounts->editor()->entries()->select(0);
        const QString tab = tabs->tabText(i).toLower().replace(' ', '-');
        ok = save(&h.window, out + "/editor-" + tab + ".png") && ok;
    }
    accounts->editor()->cancel();
    accounts->openWizard();
    accounts->wizard()->nameField()->setText("newuser");
    ok = save(accounts->wizard(), out + "/wizard-1.png") && ok;
    // Two next() calls reach the step with the home folder field; a third then reaches the step
    // pictured as wizard-4.
    accounts->wizard()->next();
    accounts->wizard()->next();
    accounts->wizard()->homeField()->setText(QString::fromStdString(h.dir.path()));
    accounts->wizard()->next();
    accounts->wizard()->downloadBox()->setChecked(true);
    ok = save(accounts->wizard(), out + "/wizard-4.png") && ok;
    accounts->wizard()->close();
    accounts->newUser();
    ok = save(accounts->newUserDialog(), out + "/dialog-new-user.png") && ok;
    accounts->newUserDialog()->close();
    {
        gui::PasswordDialog password(&h.window);
        password.upperBox()->setChecked(true);
        password.digitsBox()->setChecked(true);
        password.lengthField()->setValue(12);
        password.generate();
        password.show();
        ok = save(&password, out + "/dialog-password.png") && ok;
    }
    h.window.showPage("administratorsPage");
    auto* admins = static_cast<gui::AdministratorsPage*>(h.window.page("administratorsPage"));
    admins->selectAdmin("root");
    admins->editAdmin();
    ok = save(admins->dialog(), out + "/dialog-administrator.png") && ok;
    admins->dialog()->close();

    h.window.showPage("homePage");
    auto* home = static_cast<gui::HomePage*>(h.window.page("homePage"));
    home->view();
    QTest::qWait(200);
    ok = save(home->informationDialog(), out + "/dialog-information.png") && ok;
    home->informationDialog()->close();

    // Closing the demo client's input and waiting lets it end before the harness is destroyed.
    demo->closeWriteChannel();
    QTest::qWait(500);
    // The exit code is 1 if any picture failed to save.
    return ok ? 0 : 1;
}
