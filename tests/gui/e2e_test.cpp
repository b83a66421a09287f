// The whole program in one process: the real owner with its window, and real FTP clients
// (Python's ftplib) over loopback changing what the window shows.
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "GuiHarness.h"
#include "gui/LogView.h"
#include "gui/StatusPanels.h"
#include "gui/pages/HomePage.h"
#include "gui/pages/LogsPage.h"
#include "gui/pages/StatusPage.h"
#include "gui/pages/UsersOnlinePage.h"

using guitest::GuiHarness;

// Each slot builds its own GuiHarness, goes online on the port it returns and drives real client
// processes, so every wait below must spin Qt's loop (QTRY_*, qWaitFor) for the in-process server
// to answer at all.
class WindowEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginsShowInTheWindow() {
        GuiHarness h;
        h.addAccount("carol", "pw1");
        // Dave's account is created and then his home folder is deleted before going online; his
        // login later is expected to be refused with 530.
        const std::string lostHome = h.addAccount("dave", "pw2");
        std::filesystem::remove_all(lostHome);
        // Status-bar column 1 is given the "%Users online%" template, which fills as "Users: N";
        // panels().text(1) below reads that column.
        h.owner->store().writeString(config::kTarnbyFtp, "column 1", "%Users online%");
        const int port = h.goOnline();
        h.window.show();

        auto* status = static_cast<gui::StatusPage*>(h.window.page("statusPage"));
        auto& server = status->serverModel();
        // Row 2, column 1 of the server model holds the "current / limit" user count; it is read
        // afresh on each call so the QTRY macros see each refresh.
        const auto users = [&] { return server.data(server.index(2, 1)).toString(); };
        QCOMPARE(users(), QString("0 / unlimited"));

        auto carol = h.startClient({"stay", QString::number(port), "carol", "pw1"});
        // The 20 s allows for the client process to start; the first line it prints is the
        // server's reply to the login.
        QTRY_VERIFY_WITH_TIMEOUT(carol->canReadLine(), 20000);
        QVERIFY(carol->readLine().startsWith("230"));
        // The count rises only after carol's 230, and may lag it, hence a retrying compare rather
        // than a plain one.
        QTRY_COMPARE_WITH_TIMEOUT(users(), QString("1 / unlimited"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(h.window.panels().text(1), QString("Users: 1"), 5000);

        // A login whose home directory has gone: refused, and the owner hears of it on Home.
        auto dave = h.startClient({"stay", QString::number(port), "dave", "pw2"});
        QTRY_VERIFY_WITH_TIMEOUT(dave->canReadLine(), 20000);
        QVERIFY(dave->readLine().startsWith("530"));
        auto& news = static_cast<gui::HomePage*>(h.window.page("homePage"))->model();
        // The Home entry is found by its key rather than by row, since other news may come before
        // it; the same key is then looked up once more for the row number.
        QTRY_VERIFY_WITH_TIMEOUT(news.rowOfKey("dave can't login") >= 0, 5000);
        const int row = news.rowOfKey("dave can't login");
        // The refusal entry's title cell is bold and its description names the missing home
        // directory.
        QVERIFY(news.data(news.index(row, 0), Qt::FontRole).value<QFont>().bold());
        QVERIFY(news.data(news.index(row, 1)).toString().startsWith("Home directory: "));
        QVERIFY(h.window.flashing());
        // Closing stdin ends the "stay" client; the test waits for the process to exit so it does
        // not outlive the harness.
        dave->closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(dave->state() == QProcess::NotRunning, 10000);

        carol->closeWriteChannel();  // QUIT; waiting goes through Qt's loop, which serves it
        QTRY_VERIFY_WITH_TIMEOUT(carol->state() == QProcess::NotRunning, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(users(), QString("0 / unlimited"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(h.window.panels().text(1), QString("Users: 0"), 5000);
        // Node 1 of the statistics tree is read as the last connected account: carol is still
        // there after she quit, and dave's refused login did not replace her.
        QCOMPARE(h.owner->statTree().nodes()[1], std::string("carol"));
    }

    // Users online, kick, ban and the logs, as the owner uses them.
    void kickAndBanFromTheWindow() {
        GuiHarness h;
        h.addAccount("carol", "pw1");
        const int port = h.goOnline();
        h.window.show();
        h.window.showPage("usersOnlinePage");
        auto* page = static_cast<gui::UsersOnlinePage*>(h.window.page("usersOnlinePage"));
        auto& online = page->model();
        // Starts a "watch" client for carol and returns it once it has printed a line, or nullptr
        // after 20 s so QVERIFY(first) fails instead of blocking.
        const auto login = [&] {
            auto client = h.startClient({"watch", QString::number(port), "carol", "pw1"});
            client->waitForStarted();
            // qWaitFor spins Qt's loop, which is what lets the in-process server accept and answer
            // the login being waited for.
            return QTest::qWaitFor([&] { return client->canReadLine(); }, 20000) ? std::move(client)
                                                                                 : nullptr;
        };

        auto first = login();
        QVERIFY(first);
        QVERIFY(first->readLine().startsWith("230"));
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 1, 5000);
        QCOMPARE(online.data(online.index(0, 1)).toString(), QString("carol"));
        // The action works on the list's current index, so the row is selected before the kick is
        // triggered.
        page->list()->setCurrentIndex(online.index(0, 0));
        page->findChild<QAction*>("kickAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), 5000);
        // A "watch" client prints "closed" when the server drops its connection.
        QCOMPARE(first->readLine().trimmed(), QByteArray("closed"));
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 0, 5000);
        QCOMPARE(h.owner->statTree().nodes()[5], std::string("carol"));  // last kick

        auto second = login();
        QVERIFY(second);
        QVERIFY(second->readLine().startsWith("230"));
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 1, 5000);
        page->list()->setCurrentIndex(online.index(0, 0));
        // Banning the account ends this session and makes the third login below fail with 530.
        page->findChild<QAction*>("banUserAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(second->canReadLine(), 5000);
        QCOMPARE(second->readLine().trimmed(), QByteArray("closed"));

        auto refused = login();
        QVERIFY(refused);
        QVERIFY(refused->readLine().startsWith("530"));
        QTRY_VERIFY_WITH_TIMEOUT(refused->state() == QProcess::NotRunning, 10000);
        // The refused session's row goes with the list's next batched refresh.
        QTRY_COMPARE_WITH_TIMEOUT(online.rowCount(), 0, 5000);

        // Both views show this run's lines.
        auto* logs = static_cast<gui::LogsPage*>(h.window.page("logsPage"));
        // The Simple view records the disconnect from the kick, while the Raw view records the
        // refusal after the ban; both may arrive after the sessions end, hence the retries.
        QTRY_VERIFY_WITH_TIMEOUT(logs->view(logging::ActivityLog::Kind::Simple)
                                     ->toPlainText()
                                     .contains("carol (127.0.0.1) has disconnected"),
                                 2000);
        gui::LogView* raw = logs->view(logging::ActivityLog::Kind::Raw);
        QTRY_VERIFY_WITH_TIMEOUT(raw->toPlainText().contains("carol is not allowed to connect"),
                                 2000);
        // These lines come earlier in the run, from the login and from going online, so once the
        // refusal is in the Raw view they can be checked without waiting.
        QVERIFY(raw->toPlainText().contains("is logged in as carol"));
        QVERIFY(raw->toPlainText().contains("Server online"));
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in declaration order.
QTEST_MAIN(WindowEndToEndTest)
#include "e2e_test.moc"
