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
#include "gui/PageRegistry.h"
#include "gui/pages/HomePage.h"

namespace {

// A port nobody listens on now, so that the pictures show a real one (not 0).
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool save(QWidget* widget, const QString& path) {
    QTest::qWait(300);
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs");
    QDir().mkpath(out);

    guitest::GuiHarness h;
    config::SettingsStore& store = h.owner->store();
    h.owner->lifecycle().setHost("ftp.example.org");
    store.writeString(config::kTarnbyFtp, "column 1", "%Server info%");
    store.writeString(config::kTarnbyFtp, "column 2", "%Users online%");
    store.writeString(config::kTarnbyFtp, "column 3", "%TNBY uptime%  %Server upload% KB/s");
    h.addAccount("demo", "demo");
    std::filesystem::remove_all(h.addAccount("guest", "guest"));
    h.owner->lifecycle().setBindText("127.0.0.1");
    h.owner->lifecycle().setPort(std::to_string(freePort()));
    h.window.toggleAction()->trigger();
    const int port = h.owner->server().ListenPort();
    h.window.resize(1000, 640);
    h.window.show();

    // One client logged in and staying; one refused because its home directory is gone.
    auto demo = h.startClient({"stay", QString::number(port), "demo", "demo"});
    auto guest = h.startClient({"stay", QString::number(port), "guest", "guest"});
    QTest::qWait(3500);  // logins, then a few status ticks
    guest->closeWriteChannel();

    bool ok = true;
    for (const gui::PageEntry& entry : gui::pageEntries()) {
        h.window.showPage(entry.objectName);
        if (QString(entry.objectName) == "homePage") {
            auto* home = static_cast<gui::HomePage*>(h.window.page("homePage"));
            auto* list = home->findChild<QTreeView*>("newsList");
            list->setCurrentIndex(home->model().index(0, 0));
        }
        const QString name = QString(entry.title).toLower().replace(' ', '-');
        ok = save(&h.window, out + "/window-" + name + ".png") && ok;
    }
    h.window.showPage("homePage");
    auto* home = static_cast<gui::HomePage*>(h.window.page("homePage"));
    home->view();
    QTest::qWait(200);
    ok = save(home->informationDialog(), out + "/dialog-information.png") && ok;
    home->informationDialog()->close();

    demo->closeWriteChannel();
    QTest::qWait(500);
    return ok ? 0 : 1;
}
