// The real owner on a temporary data directory, with the real main window as its desktop and
// Qt's loop driving the owner's, as in the program. Clients are real: Python's ftplib run as a
// QProcess, so they work while the test waits in Qt's loop (or in a dialog's).
#pragma once

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <memory>
#include <string>

#include "app/Owner.h"
#include "gui/LoopBridge.h"
#include "gui/MainWindow.h"
#include "platform/EventLoop.h"
#include "support/TempDir.h"

namespace guitest {

class GuiHarness {
public:
    GuiHarness() {
        app::OwnerOptions options{dir.path(), dir.file("store.ini"), {}};
        options.autostartPath = autostartPath();
        owner = std::make_unique<app::Owner>(loop, window, options);
        started = owner->start() == config::StartupResult::Outcome::Started;
        window.attach(*owner);
    }
    ~GuiHarness() {
        window.detach();
        owner.reset();
    }

    // The run-at-start entry of this test's own "desktop".
    std::string autostartPath() const { return dir.file("autostart/tarnby-ftp.desktop"); }

    // Starts the server with the toggle on an ephemeral loopback port; returns the port.
    int goOnline() {
        owner->lifecycle().setBindText("127.0.0.1");
        owner->lifecycle().setPort("0");
        window.toggleAction()->trigger();
        return owner->server().ListenPort();
    }

    // An account with every right in its own home directory (made here).
    std::string addAccount(const std::string& name, const std::string& password) {
        const std::string home = dir.file(name);
        dir.write(name + "/.keep", "");
        app::NewAccount account;
        account.name = name;
        account.password = password;
        account.homeDir = app::homeDirFromTyped(home);
        account.homeDirPerm = "RWDAMLSK";
        owner->accountAdmin().newAccount(account, app::AccountAdmin::Existing::Refuse);
        return home;
    }

    // ftp_client.py with these arguments, started (not waited for).
    std::unique_ptr<QProcess> startClient(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(qEnvironmentVariable("TARNBY_PYTHON", "python3"),
                       QStringList{qEnvironmentVariable("TARNBY_FTP_CLIENT")} + arguments);
        return process;
    }

    testsupport::TempDir dir;
    platform::EventLoop loop;
    gui::LoopBridge bridge{loop};
    gui::MainWindow window{bridge};
    std::unique_ptr<app::Owner> owner;
    bool started = false;
};

}  // namespace guitest
