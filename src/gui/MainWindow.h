// The main window: navigation list and pages, toolbar with the start/stop toggle, the menu
// "File", the status bar's four panels, the tray icon, flashing while news is unread, window
// placement. It is the owner's Desktop: every call from the core arrives here on the loop's
// thread and never runs the engine's loop from inside one of its handlers (questions asked
// inside a handler take their safe answer, messages are shown without waiting).
// Created before the owner (which needs its Desktop) and attached to it after start-up; the
// LoopBridge must outlive it.
#pragma once

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Desktop.h"
#include "gui/LoopBridge.h"
#include "gui/Page.h"

namespace gui {

class PopUps;
class SpyWindowViews;
class StatusPanels;
class TrayIcon;

class MainWindow : public QMainWindow, public app::Desktop, public Shell {
    Q_OBJECT
public:
    // Table changes are shown at most this often.
    static constexpr int kRefreshMs = 250;

    explicit MainWindow(LoopBridge& bridge, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Builds the pages over the owner's tables; messages that came before are shown now.
    void attach(app::Owner& owner);
    // Calls from the core are ignored from here on (the owner is going away).
    void detach();
    // The first show: last placement when "Load last placement" is set.
    void showAtStart();
    // Messages that arrived before the window could show them (start-up failures).
    std::vector<std::string> takePendingMessages();

    // ---- app::Desktop ----
    void showPopUp(const std::string& title, const std::string& text) override;
    void playSound(const std::string&) override {}
    void message(const std::string& text) override;
    bool confirm(const std::string& question, bool safeAnswer) override;
    void flash(bool on) override;
    void openSpyWindow(engine::SessionIdType session) override;
    void appendSpyLine(engine::SessionIdType session, const std::string& line) override;
    void tableChanged(app::Table table) override;
    void logLine(logging::ActivityLog::Kind log, const std::string& line) override;
    void serverStatusChanged() override;
    void ircStateChanged(app::IrcBot bot) override;
    void ircLogLine(app::IrcBot bot, const std::string& line, bool status) override;
    void setCaption(const std::string& caption) override;
    void setTrayIcon(const std::string& path) override { trayIconPath_ = path; }
    void minimizeToTray() override;
    // Shows the accounts page with the new-user wizard over it.
    void openSetupWizard() override;
    void statusTick() override;
    void showStatusText(int panel, const std::string& text) override;

    // ---- Shell ----
    app::Owner& owner() override { return *owner_; }
    void showStatusBarPlaces() override;

    // ---- For tests and the screenshot tour ----
    Page* page(const QString& objectName) const;
    void showPage(const QString& objectName);
    StatusPanels& panels() { return *panels_; }
    TrayIcon& tray() { return *tray_; }
    SpyWindowViews* spyViews() const { return spyViews_.get(); }
    PopUps& popUps() { return *popUps_; }
    QAction* toggleAction() const { return toggle_; }
    QToolBar* toolbar() const { return toolbar_; }
    // Opens "Customize toolbar" (not waited for); its Okay shows and stores the choice.
    QDialog* customizeToolbar();
    // The toolbar holds these buttons, in this order (unknown ids are skipped).
    void setToolbarButtons(const QStringList& ids);
    QStringList toolbarButtons() const;
    bool flashing() const { return flashTimer_.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void buildFrame();
    void buildMenus();
    void toggleServer();
    void restore();
    void copyServerInfo();
    void scheduleRefresh();
    void refreshTables();
    void fillColumns();
    void stopFlashing();
    void openMessageBox(const std::string& text);
    void savePlacement();
    QAction* toolbarAction(const QString& id);
    void restorePlacement();

    LoopBridge& bridge_;
    app::Owner* owner_ = nullptr;
    QListWidget* navigation_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<Page*> pages_;
    QToolBar* toolbar_ = nullptr;
    QAction* toggle_ = nullptr;
    QAction* copyInfo_ = nullptr;
    std::map<QString, QAction*> pageActions_;
    std::unique_ptr<StatusPanels> panels_;
    TrayIcon* tray_ = nullptr;
    std::unique_ptr<SpyWindowViews> spyViews_;
    std::unique_ptr<PopUps> popUps_;

    std::set<app::Table> dirty_;
    QTimer refreshTimer_;
    QElapsedTimer sinceRefresh_;
    QTimer flashTimer_;
    std::string trayIconPath_;
    std::vector<std::string> pending_;
};

}  // namespace gui
