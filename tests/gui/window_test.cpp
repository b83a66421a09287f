// The main window over a real owner: navigation, the Home page's menu, the status bar, the
// start/stop toggle and the tray menu, the Status and Statistics pages, batched refreshes,
// flashing, the single-instance message, and client text shown as plain text.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "GuiHarness.h"
#include "gui/PlainText.h"
#include "gui/StatusPanels.h"
#include "gui/TrayIcon.h"
#include "gui/pages/HomePage.h"
#include "gui/pages/InformationDialog.h"
#include "gui/pages/StatisticsPage.h"
#include "gui/pages/StatusPage.h"
#include "platform/IniFile.h"

using guitest::GuiHarness;

namespace {

// Lets the batched refresh run.
void settle() {
    // Waits one batched-refresh period plus a 50 ms margin, so queued model updates have been
    // applied.
    QTest::qWait(gui::MainWindow::kRefreshMs + 50);
}

// Display text of a top-level cell.
QString cell(QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// Reads the font role of column 0. If no font is set, a default QFont comes back, which is not
// bold.
bool isBold(QAbstractItemModel& model, int row) {
    return model.data(model.index(row, 0), Qt::FontRole).value<QFont>().bold();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesFollowTheRegistry() {
        GuiHarness h;
        QVERIFY(h.started);
        auto* navigation = h.window.findChild<QListWidget*>("navigation");
        QVERIFY(navigation);
        QStringList titles;
        for (int i = 0; i < navigation->count(); ++i)
            titles << navigation->item(i)->text();
        QCOMPARE(titles,
                 (QStringList{"Home", "Status", "Statistics", "Users online", "Accounts", "Groups",
                              "Administrators", "Bans", "Logs", "Server", "General", "Security",
                              "IP Access", "Logging", "Notifications", "IRC Admin",
                              "IRC Advertising", "Text Advertising"}));
        // Row 0, Home, is current at start. Selecting row 2 must put statisticsPage on top of the
        // stack.
        QCOMPARE(navigation->currentRow(), 0);
        navigation->setCurrentRow(2);
        auto* stack = h.window.findChild<QStackedWidget*>("pages");
        QCOMPARE(stack->currentWidget()->objectName(), QString("statisticsPage"));
        // The expected title ends in a space, exactly as given.
        QCOMPARE(h.window.windowTitle(), QString("Tarnby FTP Server "));
    }

    void homeMenuActsOnTheSelectedItem() {
        GuiHarness h;
        config::NewsList& news = h.owner->news();
        news.addNewsItem("Update", "A new version is out");
        settle();
        auto* home = static_cast<gui::HomePage*>(h.window.page("homePage"));
        auto& model = home->model();
        // Two rows are expected after one settle: the welcome item from the first start plus the
        // one just added.
        QCOMPARE(model.rowCount(), 2);  // the first start's welcome item and ours
        const int row = model.rowOfKey("Update");
        QCOMPARE(cell(model, row, 1), QString("A new version is out"));
        // Items dated today show "Today " before the time. Unread items are shown in bold.
        QVERIFY(cell(model, row, 2).startsWith("Today "));
        QVERIFY(isBold(model, row));

        auto* view = home->findChild<QAction*>("viewAction");
        auto* markRead = home->findChild<QAction*>("markReadAction");
        auto* markUnread = home->findChild<QAction*>("markUnreadAction");
        auto* remove = home->findChild<QAction*>("deleteAction");
        // Nothing selected: nothing to do.
        for (QAction* a : {view, markRead, markUnread, remove})
            QVERIFY(!a->isEnabled());

        auto* list = home->findChild<QTreeView*>("newsList");
        list->setCurrentIndex(model.index(row, 0));
        QVERIFY(view->isEnabled() && remove->isEnabled());
        QVERIFY(markRead->isEnabled());
        // Mark unread stays disabled for an item that is already unread, so only the action that
        // changes its state is offered.
        QVERIFY(!markUnread->isEnabled());

        markRead->trigger();
        settle();
        QVERIFY(!news.find("Update")->unread);
        QVERIFY(!isBold(model, model.rowOfKey("Update")));
        // Reading is also saved to the news file. The default passed is true, so a missing "new"
        // key would fail the check.
        QCOMPARE(platform::IniFile(news.path()).readBool("Update", "new", true), false);
        // The selection survives the refresh, and only the other entry is offered now.
        QVERIFY(!markRead->isEnabled());
        QVERIFY(markUnread->isEnabled());
        markUnread->trigger();
        settle();
        QVERIFY(news.find("Update")->unread);
        QVERIFY(isBold(model, model.rowOfKey("Update")));

        // View opens "Information"; closing it marks the item as read and flashing stops.
        QVERIFY(h.window.flashing());
        view->trigger();
        QVERIFY(!h.window.flashing());
        gui::InformationDialog* dialog = home->informationDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("Information"));
        QCOMPARE(dialog->findChild<QLabel*>("titleLabel")->text(), QString("Update"));
        QVERIFY(dialog->findChild<QLabel*>("dateLabel")->text().startsWith("Today "));
        auto* text = dialog->findChild<QPlainTextEdit*>("descriptionText");
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->toPlainText(), QString("A new version is out"));
        // Clicking OK on the Information dialog marks the item as read.
        QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QVERIFY(!news.find("Update")->unread);

        // Delete removes the item from the list, the model and the news file. With no row left
        // selected, Delete turns disabled.
        remove->trigger();
        settle();
        QVERIFY(!news.find("Update"));
        QCOMPARE(model.rowOfKey("Update"), -1);
        QVERIFY(!platform::IniFile(news.path()).sectionExists("Update"));
        QVERIFY(!remove->isEnabled());
    }

    void refreshesAreBatched() {
        GuiHarness h;
        // Settling first lets the welcome item's refresh finish before the spies start counting.
        settle();
        auto& model = static_cast<gui::HomePage*>(h.window.page("homePage"))->model();
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 500; ++i)
            h.owner->news().addNewsItem("Item " + std::to_string(i), "text");
        // Trace: 500 additions emit neither a reset nor an insert. One settle then brings a single
        // signal for all of them, and 501 rows (500 plus the welcome item).
        QCOMPARE(resets.count() + inserts.count(), 0);  // nothing is redrawn inside the burst
        settle();
        QCOMPARE(resets.count() + inserts.count(), 1);
        QCOMPARE(model.rowCount(), 501);
    }

    void toggleTrayAndFirstPanelFollowTheServer() {
        GuiHarness h;
        QAction* toggle = h.window.toggleAction();
        gui::TrayIcon& tray = h.window.tray();
        QCOMPARE(toggle->toolTip(), QString("Server is offline"));
        QVERIFY(!toggle->isChecked());
        QCOMPARE(tray.toggleAction()->text(), QString("Turn server on"));
        // The first panel's text carries leading spaces, as given in the expected strings.
        QCOMPARE(h.window.panels().text(0), QString("       Offline"));

        // goOnline returns the port the server listens on.
        const int port = h.goOnline();
        QVERIFY(port > 0);
        QVERIFY(toggle->isChecked());
        QCOMPARE(toggle->toolTip(), QString("Server is online"));
        QCOMPARE(tray.toggleAction()->text(), QString("Turn server off"));
        QCOMPARE(h.window.panels().text(0), QString("       Online"));

        // The tray's entry is the same toggle.
        tray.toggleAction()->trigger();
        QVERIFY(!h.owner->server().IsListening());
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toggle->toolTip(), QString("Server is offline"));
        QCOMPARE(tray.toggleAction()->text(), QString("Turn server on"));
        QCOMPARE(h.window.panels().text(0), QString("       Offline"));
        QCOMPARE(tray.restoreAction()->text(), QString("Restore"));
        QCOMPARE(tray.exitAction()->text(), QString("Exit"));

        // A port that is taken: the toggle shows its online picture, the panel the truth, and
        // a news item tells why.
        const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        QCOMPARE(::listen(taken, 1), 0);
        socklen_t len = sizeof addr;
        ::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len);
        h.owner->lifecycle().setPort(std::to_string(ntohs(addr.sin_port)));
        toggle->trigger();
        ::close(taken);
        // The toggle stays checked while the panel says Offline. A news item names the cause and
        // sets the window flashing.
        QVERIFY(toggle->isChecked());
        QCOMPARE(h.window.panels().text(0), QString("       Offline"));
        QVERIFY(h.owner->news().find("Error: Port in use"));
        QVERIFY(h.window.flashing());
    }

    void statusBarColumnsFollowTheirTemplates() {
        GuiHarness h;
        config::SettingsStore& store = h.owner->store();
        // The second key is written as "Column 2" and still shows in panel 2. The uppercase %USERS
        // ONLINE% expands like the mixed-case form, to "Users: 0".
        store.writeString(config::kTarnbyFtp, "column 1", "Users: none yet %USERS ONLINE%");
        store.writeString(config::kTarnbyFtp, "Column 2", "%TNBY uptime%");
        h.window.statusTick();
        QCOMPARE(h.window.panels().text(1), QString("Users: none yet Users: 0"));
        QCOMPARE(h.window.panels().text(2), QString("TNBY: 0D 0H 0M 0S"));
        // Column 3 has no template, so panel 3 is empty.
        QCOMPARE(h.window.panels().text(3), QString());

        auto* status = static_cast<gui::StatusPage*>(h.window.page("statusPage"));
        // The "where" button labels each panel "Status bar N" until the next tick restores the
        // columns.
        QTest::mouseClick(status->findChild<QPushButton*>("statusBarWhereButton"), Qt::LeftButton);
        QCOMPARE(h.window.panels().text(1), QString("Status bar 1"));
        QCOMPARE(h.window.panels().text(2), QString("Status bar 2"));
        QCOMPARE(h.window.panels().text(3), QString("Status bar 3"));
        h.window.statusTick();  // the next tick shows the columns again
        QCOMPARE(h.window.panels().text(1), QString("Users: none yet Users: 0"));
        // The owner's own tick gets there too.
        store.writeString(config::kTarnbyFtp, "column 3", "%users online%");
        // QTRY_COMPARE polls for up to 3000 ms until the owner's own tick shows the new column 3
        // template.
        QTRY_COMPARE_WITH_TIMEOUT(h.window.panels().text(3), QString("Users: 0"), 3000);
    }

    void statusPageListsAndColumnEditor() {
        GuiHarness h;
        auto* status = static_cast<gui::StatusPage*>(h.window.page("statusPage"));
        auto& server = status->serverModel();
        QStringList labels;
        for (int i = 0; i < server.rowCount(); ++i)
            labels << cell(server, i, 0);
        QCOMPARE(labels, (QStringList{"Address", "Port", "Users", "Uptime", "Messages"}));
        // With no user limit set, the Users row reads "0 / unlimited". setMaxUsers changes it to
        // "0 / 5" with no settle in between.
        QCOMPARE(cell(server, 2, 1), QString("0 / unlimited"));
        QCOMPARE(cell(server, 3, 1), QString("0D 0H 0M 0S"));
        QCOMPARE(cell(server, 4, 1), QString("0"));  // the welcome item does not count
        h.owner->setMaxUsers(true, 5);
        QCOMPARE(cell(server, 2, 1), QString("0 / 5"));
        h.goOnline();
        QCOMPARE(cell(server, 1, 1), QString::number(h.owner->server().ListenPort()));

        auto& services = status->servicesModel();
        // Three service rows, each starting Off. Row 2 is Text Advertise.
        QCOMPARE(services.rowCount(), 3);
        QCOMPARE(cell(services, 0, 0), QString("IRC Admin"));
        QCOMPARE(cell(services, 1, 0), QString("IRC Advertise"));
        QCOMPARE(cell(services, 2, 0), QString("Text Advertise"));
        QCOMPARE(cell(services, 2, 1), QString("Off"));

        auto& variables = status->variablesModel();
        QCOMPARE(variables.rowCount(), 5);
        QCOMPARE(cell(variables, 3, 0), QString("%Users online%"));
        QCOMPARE(cell(variables, 3, 1), QString("How many users are online"));

        // Choosing a column loads its template; every edit stores it; a variable is appended.
        config::SettingsStore& store = h.owner->store();
        store.writeString(config::kTarnbyFtp, "column 2", "stored two");
        auto* choice = status->findChild<QComboBox*>("columnChoice");
        auto* field = status->findChild<QLineEdit*>("columnTemplate");
        QCOMPARE(choice->count(), 3);
        QCOMPARE(choice->itemText(0), QString("Column 1"));
        choice->setCurrentIndex(1);
        QCOMPARE(field->text(), QString("stored two"));
        // Select all and then typing replaces the loaded template. Each edit is written to the
        // store at once, so it already holds "Up:".
        field->selectAll();
        QTest::keyClicks(field, "Up:");
        QCOMPARE(field->text(), QString("Up:"));
        QCOMPARE(QString::fromStdString(store.readString(config::kTarnbyFtp, "column 2")),
                 QString("Up:"));
        // appendVariable(0) appends %TNBY uptime% to the end of the field and stores the result.
        status->appendVariable(0);
        QCOMPARE(field->text(), QString("Up:%TNBY uptime%"));
        QCOMPARE(store.readString(config::kTarnbyFtp, "column 2"), std::string("Up:%TNBY uptime%"));
        // Column 1 was never written, so it reads as an empty string.
        QCOMPARE(store.readString(config::kTarnbyFtp, "column 1"), std::string());
    }

    void statisticsTreeShowsTheLastEvents() {
        GuiHarness h;
        auto* page = static_cast<gui::StatisticsPage*>(h.window.page("statisticsPage"));
        auto& model = page->model();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(cell(model, 0, 0), QString("Last connect"));
        QCOMPARE(cell(model, 1, 0), QString("Last kick"));
        QCOMPARE(cell(model, 2, 0), QString("Last ban"));
        h.owner->statTree().recordLastConnect("bob", "10.0.0.5");
        h.owner->statTree().recordLastBan("10.0.0.66");
        settle();
        // The tree nests each event: the first child of "Last connect" is the account, and under
        // it come the address and then the date.
        const QModelIndex account = model.index(0, 0, model.index(0, 0));
        QCOMPARE(model.data(account).toString(), QString("bob"));
        QCOMPARE(model.data(model.index(0, 0, account)).toString(), QString("10.0.0.5"));
        QVERIFY(model.data(model.index(1, 0, account)).toString().startsWith("Today "));
        const QModelIndex banned = model.index(0, 0, model.index(2, 0));
        QCOMPARE(model.data(banned).toString(), QString("10.0.0.66"));
        // Last kick has no recorded event and shows "NA".
        QCOMPARE(model.data(model.index(0, 0, model.index(1, 0))).toString(), QString("NA"));
    }

    void flashingStopsOnNavigation() {
        GuiHarness h;
        QVERIFY(!h.window.flashing());
        h.owner->news().addNewsItem("Error: Port in use", "Port 21 is already in use.");
        QVERIFY(h.window.flashing());
        auto* navigation = h.window.findChild<QListWidget*>("navigation");
        // A click anywhere on the navigation list stops flashing, both in the window and in the
        // news list.
        QTest::mouseClick(navigation->viewport(), Qt::LeftButton);
        QVERIFY(!h.window.flashing());
        QVERIFY(!h.owner->news().flashing());
    }

    void copyServerInfo() {
        GuiHarness h;
        h.owner->lifecycle().setHost("ftp.example.org");
        h.window.findChild<QAction*>("copyServerInfoAction")->trigger();
        // The copied text ends in CRLF. Only the host was set, and the port shows as 21.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("FTP address: ftp.example.org port: 21\r\n"));
    }

    void secondInstanceIsRefusedWithAMessage() {
        GuiHarness h;
        QVERIFY(h.started);
        // A second window shares the bridge. A second owner over the same data folder and store
        // file must report AlreadyRunning from start().
        gui::MainWindow second(h.bridge);
        {
            app::Owner other(h.loop, second,
                             app::OwnerOptions{h.dir.path(), h.dir.file("store.ini"), {}});
            QCOMPARE(other.start(), config::StartupResult::Outcome::AlreadyRunning);
        }
        // The refusal reaches the second window as a pending message.
        QCOMPARE(second.takePendingMessages(),
                 std::vector<std::string>{"This program is already running."});
    }

    void clientTextStaysPlain() {
        GuiHarness h;
        const std::string html = "<a href='x'>click</a>";
        const std::string bidi = "user\xe2\x80\xaegpj.exe";
        // A 10000-character string checks the length cap: shown text is expected to be
        // kMaxShownChars plus one character long.
        const std::string huge(10000, 'w');
        h.owner->news().addNewsItem(html, bidi);
        h.owner->news().addNewsItem(huge + " can't login", "Home directory: " + huge);
        h.owner->statTree().recordLastConnect(huge, bidi);
        h.window.show();
        // The size is recorded once the window is shown and compared after each page switch, so no
        // long text widens the window.
        const QSize before = h.window.size();
        settle();
        auto* home = static_cast<gui::HomePage*>(h.window.page("homePage"));
        auto& model = home->model();
        const int row = model.rowOfKey(QString::fromStdString(html));
        QCOMPARE(cell(model, row, 0), QString::fromStdString(html));
        QCOMPARE(cell(model, row, 1), QString("user\\u202Egpj.exe"));
        const int hugeRow = model.rowOfKey(QString::fromStdString(huge + " can't login"));
        QCOMPARE(cell(model, hugeRow, 0).size(), gui::kMaxShownChars + 1);

        auto* list = home->findChild<QTreeView*>("newsList");
        list->setCurrentIndex(model.index(hugeRow, 0));
        home->view();
        auto* dialog = home->informationDialog();
        auto* title = dialog->findChild<QLabel*>("titleLabel");
        // The dialog title must be plain text, within the length cap, and narrow enough that the
        // dialog's size hint stays under 2000 pixels.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QVERIFY(title->text().size() <= gui::kMaxShownChars + 1);
        QVERIFY(dialog->sizeHint().width() < 2000);
        dialog->close();

        auto* stats = static_cast<gui::StatisticsPage*>(h.window.page("statisticsPage"));
        const QModelIndex account = stats->model().index(0, 0, stats->model().index(0, 0));
        QCOMPARE(stats->model().data(account).toString().size(), gui::kMaxShownChars + 1);
        QCOMPARE(stats->model().data(stats->model().index(0, 0, account)).toString(),
                 QString("user\\u202Egpj.exe"));
        for (int page : {0, 1, 2}) {
            h.window.findChild<QListWidget*>("navigation")->setCurrentRow(page);
            QTest::qWait(20);
            QCOMPARE(h.window.size(), before);  // nothing pushes the window wider
        }
        // Each label must use plain text, be empty, or contain no '<'. QVERIFY2 names any label
        // that fails.
        for (QLabel* label : h.window.findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText || label->text().isEmpty() ||
                         !label->text().contains('<'),
                     qPrintable(label->objectName()));
    }
};

QTEST_MAIN(MainWindowTest)
#include "window_test.moc"
