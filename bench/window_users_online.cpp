// The window with many sessions online: the real owner and main window (Qt's offscreen or any
// given platform), N real loopback sessions logged in by a client thread, and the figures the
// window must keep: one repaint of the users-online page, the refreshes its list gets while the
// logins arrive (batched, not one per login), one refresh of the whole list, the selected
// row's one-second detail refresh, and a log view fed far more lines than it keeps.
//
//   window_users_online [SESSIONS]   (default 2000; QT_QPA_PLATFORM=offscreen when no display)
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "app/AccountAdmin.h"
#include "app/Owner.h"
#include "gui/LogView.h"
#include "gui/LoopBridge.h"
#include "gui/MainWindow.h"
#include "gui/pages/LogsPage.h"
#include "gui/pages/UsersOnlinePage.h"
#include "platform/EventLoop.h"

namespace {

// Logs every session in (USER and PASS sent at once), then keeps them open until told.
void loginClients(int port, int sessions, std::atomic<int>& loggedIn, std::atomic<bool>& done,
                  std::vector<int>& fds) {
    const std::string login = "USER bench\r\nPASS bench-pw\r\n";
    for (int i = 0; i < sessions; ++i) {
        const int fd = benchsupport::connectLoopback(port);
        if (fd < 0)
            break;
        fds.push_back(fd);
        if (::send(fd, login.data(), login.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    // Each session's replies end with its 230 line.
    for (int fd : fds) {
        std::string got;
        char buffer[512];
        while (got.find("\n230") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        ++loggedIn;
    }
    while (!done)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int fd : fds)
        ::close(fd);
}

double msOf(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 2000;
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    char dirTemplate[] = "/tmp/tarnby-window-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    platform::EventLoop loop;
    gui::LoopBridge bridge(loop);
    gui::MainWindow window(bridge);
    app::Owner owner(loop, window, app::OwnerOptions{dir, dir + "/store.ini", {}});
    if (owner.start() != config::StartupResult::Outcome::Started)
        return 1;
    window.attach(owner);
    app::NewAccount account;
    account.name = "bench";
    account.password = "bench-pw";
    account.homeDir = app::homeDirFromTyped(dir);
    account.homeDirPerm = "RWDAMLSK";
    owner.accountAdmin().newAccount(account, app::AccountAdmin::Existing::Refuse);
    owner.lifecycle().setBindText("127.0.0.1");
    owner.lifecycle().setPort("0");
    window.toggleAction()->trigger();
    const int port = owner.server().ListenPort();
    window.resize(1000, 700);
    window.show();
    window.showPage("usersOnlinePage");
    auto* page = static_cast<gui::UsersOnlinePage*>(window.page("usersOnlinePage"));

    QSignalSpy resets(&page->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&page->model(), &QAbstractItemModel::rowsInserted);
    std::atomic<int> loggedIn{0};
    std::atomic<bool> done{false};
    std::vector<int> fds;
    const auto started = benchsupport::Clock::now();
    std::thread clients(loginClients, port, sessions, std::ref(loggedIn), std::ref(done),
                        std::ref(fds));
    // Repaints while the logins arrive: the page must stay drawable throughout.
    std::vector<double> busyRepaints;
    while (loggedIn < sessions && benchsupport::secondsSince(started) < 120) {
        QTest::qWait(100);
        busyRepaints.push_back(msOf([&] { window.repaint(); }));
    }
    const double loginSeconds = benchsupport::secondsSince(started);
    QTest::qWait(gui::MainWindow::kRefreshMs * 2);
    const int rows = page->model().rowCount();

    std::vector<double> repaints;
    for (int i = 0; i < 20; ++i)
        repaints.push_back(msOf([&] {
            window.repaint();
            QCoreApplication::processEvents();
        }));
    std::sort(repaints.begin(), repaints.end());
    std::sort(busyRepaints.begin(), busyRepaints.end());
    // One refresh of the whole list (a login or a hang-up anywhere in it).
    const double refresh = msOf([&] { page->tableChanged(app::Table::Online); });
    page->selectSession(std::stoull(page->model().rowAt(rows / 2)->key.toStdString()));
    const double details = msOf([&] { owner.usersOnline().refreshDetails(); });

    // A log view fed 20 000 lines keeps its bound.
    window.showPage("logsPage");
    auto* logs = static_cast<gui::LogsPage*>(window.page("logsPage"));
    gui::LogView* raw = logs->view(logging::ActivityLog::Kind::Raw);
    const double logLines = msOf([&] {
        for (int i = 0; i < 20000; ++i)
            owner.logs().logRaw("[" + std::to_string(i) + "] 230 User logged in.");
        raw->flush();
    });
    const double logRepaint = msOf([&] { window.repaint(); });

    std::printf("sessions logged in: %d of %d in %.2f s; rows shown: %d\n", loggedIn.load(),
                sessions, loginSeconds, rows);
    std::printf("users-online list during the logins: %lld resets, %lld inserts (batched)\n",
                static_cast<long long>(resets.count()), static_cast<long long>(inserts.count()));
    if (!busyRepaints.empty())
        std::printf("repaint while logging in: median %.2f ms, max %.2f ms (%zu samples)\n",
                    busyRepaints[busyRepaints.size() / 2], busyRepaints.back(),
                    busyRepaints.size());
    std::printf("repaint of the users-online page with %d rows: median %.2f ms, max %.2f ms\n",
                rows, repaints[repaints.size() / 2], repaints.back());
    std::printf("one refresh of the whole list: %.2f ms; selected row's details: %.3f ms\n",
                refresh, details);
    std::printf("20000 raw log lines: %.1f ms, view keeps %d lines; repaint %.2f ms\n", logLines,
                raw->lineCount(), logRepaint);

    done = true;
    clients.join();
    window.detach();
    std::filesystem::remove_all(dir);
    return loggedIn == sessions && repaints[repaints.size() / 2] < 50 ? 0 : 1;
}
