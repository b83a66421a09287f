/*
 * Starts the program with its window. It creates the data directory and sets up the engine's event
 * loop with its signal watch, then Qt, and a LoopBridge lets Qt's loop drive the engine loop. An
 * app::Owner is built over the loop and the main window, and the window is attached and shown only
 * once the owner has started. After Qt's loop returns, the window is detached before the owner's
 * lifecycle is stopped. Failures before the window is up are reported in blocking message boxes.
 */
#include "gui/GuiRunner.h"

#include <signal.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/Owner.h"
#include "config/Paths.h"
#include "config/Startup.h"
#include "gui/Icons.h"
#include "gui/LoopBridge.h"
#include "gui/MainWindow.h"
#include "gui/PlainText.h"
#include "platform/EventLoop.h"

namespace gui {

namespace {

// True only for a variable that is set and not empty, so "DISPLAY=" counts as absent.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Blocks in the box's own loop; it is used only before QApplication::exec runs, with 4000 as
// plainText's limit.
void showAndWait(const std::string& text) {
    QMessageBox box(QMessageBox::Information, config::kCaption, plainText(text, 4000),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

bool displayAvailable() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

int runWindow(const config::CommandLine& commandLine, const char* programPath) {
    const std::string home = config::dataDirectory(commandLine.home);
    std::error_code ec;
    // The error is only kept here: it can be shown only once a QApplication exists, further down.
    std::filesystem::create_directories(home, ec);

    // Before Qt starts its threads, so that they inherit the blocked signals.
    platform::EventLoop loop;
    // A signal ends Qt's loop, so shutdown goes through the same detach and stop steps as closing
    // the window.
    loop.watchSignals({SIGINT, SIGTERM}, [](int) { QCoreApplication::quit(); });

    // Qt sees only the program's name: our own arguments are not Qt's options.
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(programPath), nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName("Tarnby FTP Server");
    QApplication::setDesktopFileName("tarnby-ftp");
    QApplication::setWindowIcon(icon(Picture::App));
    // Hidden in the notification area is still running; Exit and closing the window end it.
    QApplication::setQuitOnLastWindowClosed(false);
    if (ec) {
        showAndWait("Cannot create the data directory " + home + ": " + ec.message());
        return 1;
    }

    LoopBridge bridge(loop);
    MainWindow window(bridge);
    app::Owner owner(loop, window,
                     app::OwnerOptions{home, config::storePath(commandLine.home), commandLine,
                                       nullptr, config::autostartPath(commandLine.home)});
    // Any outcome but Started ends with status 1. Messages the owner sent meanwhile were queued by
    // the window, which has no owner yet, and are shown here one box at a time.
    if (owner.start() != config::StartupResult::Outcome::Started) {
        for (const std::string& text : window.takePendingMessages())
            showAndWait(text);
        return 1;
    }
    window.attach(owner);
    window.showAtStart();
    const int status = QApplication::exec();
    // The window lets go of the owner before the owner's lifecycle stops, while the owner is still
    // whole.
    window.detach();
    owner.lifecycle().stop();
    return status;
}

}  // namespace gui
