/*
 * Builds the window in two stages. The constructor makes the frame, menus, toolbar, status panels
 * and tray icon, and attach() adds the registered pages and everything that needs an app::Owner;
 * detach() removes that part again. While no owner is attached, most owner-facing calls return
 * early, and messages are queued until attach or showAtStart shows them. Engine events are passed
 * on to every page, while table changes are collected and delivered in batches by a refresh timer.
 * Message boxes open without waiting, except confirm, which refuses to wait inside an engine turn.
 */
#include "gui/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>

#include "app/Owner.h"
#include "config/Settings.h"
#include "gui/CustomizeToolbarDialog.h"
#include "gui/Icons.h"
#include "gui/PageRegistry.h"
#include "gui/PlainText.h"
#include "gui/PopUps.h"
#include "gui/SpyWindowView.h"
#include "gui/StatusColumns.h"
#include "gui/StatusPanels.h"
#include "gui/ToolbarButtons.h"
#include "gui/TrayIcon.h"
#include "gui/pages/AccountsPage.h"

namespace gui {

namespace {

// The alert repeats at this period while news is flashing, and each alert lasts half of it.
constexpr int kFlashMs = 1000;

}  // namespace

MainWindow::MainWindow(LoopBridge& bridge, QWidget* parent)
    : QMainWindow(parent), bridge_(bridge), popUps_(std::make_unique<PopUps>()) {
    setObjectName("mainWindow");
    setWindowIcon(icon(Picture::App));
    buildFrame();
    buildMenus();
    // This timer is single-shot: scheduleRefresh arms it once per batch of table changes.
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &MainWindow::refreshTables);
    flashTimer_.setInterval(kFlashMs);
    connect(&flashTimer_, &QTimer::timeout, this,
            [this] { QApplication::alert(this, kFlashMs / 2); });
    // Errors that escape engine handlers become message boxes, or queued messages before attach.
    // The destructor removes this hook, since in runWindow the bridge outlives the window.
    bridge_.onError = [this](const std::string& what) { message(what); };
}

MainWindow::~MainWindow() {
    bridge_.onError = nullptr;
}

void MainWindow::buildFrame() {
    navigation_ = new QListWidget;
    navigation_->setObjectName("navigation");
    navigation_->setIconSize(QSize(24, 24));
    navigation_->setSpacing(2);
    navigation_->setMaximumWidth(190);
    // Both the list and its viewport are watched, because clicks land on the viewport; eventFilter
    // stops flashing on them.
    navigation_->installEventFilter(this);
    navigation_->viewport()->installEventFilter(this);
    stack_ = new QStackedWidget;
    stack_->setObjectName("pages");
    // Row i shows page i, because attach adds pages and rows in the same order.
    connect(navigation_, &QListWidget::currentRowChanged, stack_, &QStackedWidget::setCurrentIndex);

    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->addWidget(navigation_);
    layout->addWidget(stack_, 1);
    setCentralWidget(central);

    toolbar_ = addToolBar("Toolbar");
    toolbar_->setObjectName("toolbar");
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->installEventFilter(this);
    toggle_ = new QAction(icon(Picture::Offline), "Server is offline", this);
    toggle_->setObjectName("toggleAction");
    toggle_->setCheckable(true);
    toggle_->setToolTip("Server is offline");
    // The switch stays disabled until attach, when there is an owner to toggle.
    toggle_->setEnabled(false);
    connect(toggle_, &QAction::triggered, this, &MainWindow::toggleServer);
    copyInfo_ = new QAction(findToolbarButton(kCopyInfoButton)->icon,
                            "Copy server info to clipboard", this);
    copyInfo_->setObjectName("copyInfoButton");
    connect(copyInfo_, &QAction::triggered, this, &MainWindow::copyServerInfo);
    // Until attach applies the stored list, the toolbar holds only the server switch.
    toolbar_->addAction(toggle_);

    panels_ = std::make_unique<StatusPanels>(statusBar());
    tray_ = new TrayIcon(this);
    connect(tray_, &TrayIcon::toggleRequested, this, &MainWindow::toggleServer);
    connect(tray_, &TrayIcon::restoreRequested, this, &MainWindow::restore);
    // Exit from the tray closes the window, and closeEvent then ends Qt's loop.
    connect(tray_, &TrayIcon::exitRequested, this, &QWidget::close);
    resize(900, 600);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("File");
    QAction* copy = file->addAction("Copy server info to clipboard");
    copy->setObjectName("copyServerInfoAction");
    connect(copy, &QAction::triggered, this, &MainWindow::copyServerInfo);
    file->addSeparator();
    QAction* exit = file->addAction("Exit");
    exit->setObjectName("exitAction");
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::attach(app::Owner& owner) {
    owner_ = &owner;
    spyViews_ = std::make_unique<SpyWindowViews>(owner);
    // Each page gets a navigation row, a stack entry and a toolbar action named after its object
    // name plus "Button". The action is stored in pageActions_ under that object name, so
    // toolbarAction can find it.
    for (const PageEntry& entry : pageEntries()) {
        Page* page = entry.make(*this);
        page->setObjectName(entry.objectName);
        pages_.push_back(page);
        stack_->addWidget(page);
        navigation_->addItem(new QListWidgetItem(resourceIcon(entry.icon), entry.title));
        QAction* go = new QAction(resourceIcon(entry.icon), entry.title, page);
        go->setObjectName(QString(entry.objectName) + "Button");
        const QString name = entry.objectName;
        // The lambda captures the name by value, and the action finds its page by that name when
        // triggered.
        connect(go, &QAction::triggered, this, [this, name] { showPage(name); });
        pageActions_[name] = go;
    }
    // The stored toolbar list can be applied only now, because page actions exist only from here
    // on.
    setToolbarButtons(
        parseToolbarButtons(std::get<std::string>(owner.setting(config::setting::ToolbarButtons))));
    navigation_->setCurrentRow(0);
    toggle_->setEnabled(true);
    serverStatusChanged();
    fillColumns();
    flash(owner.news().flashing());
    // Messages that came in while detached are shown now.
    for (const std::string& text : takePendingMessages())
        openMessageBox(text);
}

void MainWindow::detach() {
    // Pages and spy windows let go of the owner's hooks while it is still there.
    spyViews_.reset();
    for (Page* p : std::exchange(pages_, {}))
        delete p;
    // The page actions are deleted along with their pages, and the toolbar goes back to the switch
    // alone.
    setToolbarButtons({kToggleButton});
    pageActions_.clear();
    navigation_->clear();
    refreshTimer_.stop();
    flashTimer_.stop();
    dirty_.clear();
    owner_ = nullptr;
}

std::vector<std::string> MainWindow::takePendingMessages() {
    return std::exchange(pending_, {});
}

// ---- Pages ----

Page* MainWindow::page(const QString& objectName) const {
    for (Page* p : pages_)
        if (p->objectName() == objectName)
            return p;
    return nullptr;
}

void MainWindow::showPage(const QString& objectName) {
    // A name with no page leaves the current row unchanged.
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i]->objectName() == objectName)
            navigation_->setCurrentRow(static_cast<int>(i));
}

void MainWindow::tableChanged(app::Table table) {
    if (!owner_)
        return;
    // dirty_ is a set, so repeated changes of one table in a burst reach the pages once.
    dirty_.insert(table);
    scheduleRefresh();
}

void MainWindow::scheduleRefresh() {
    if (refreshTimer_.isActive())
        return;
    // The first change after a quiet spell shows at once; a burst waits for the next slot.
    const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kRefreshMs;
    refreshTimer_.start(static_cast<int>(std::max<qint64>(0, kRefreshMs - since)));
}

void MainWindow::refreshTables() {
    if (!owner_)
        return;
    // Timing starts at this refresh, so scheduleRefresh spaces the next batch from it.
    sinceRefresh_.start();
    // The set is taken before delivery. Changes the pages cause meanwhile land in a fresh set and
    // trigger another refresh a full kRefreshMs later.
    const std::set<app::Table> tables = std::exchange(dirty_, {});
    for (app::Table table : tables)
        for (Page* p : pages_)
            p->tableChanged(table);
}

// ---- Server state ----

void MainWindow::serverStatusChanged() {
    if (!owner_)
        return;
    const app::ServerStatus& status = owner_->lifecycle().status();
    const QString hint = QString::fromStdString(status.toggleHint);
    toggle_->setChecked(status.toggleOnline);
    toggle_->setIcon(icon(status.toggleOnline ? Picture::Online : Picture::Offline));
    toggle_->setText(hint);
    toggle_->setToolTip(hint);
    panels_->setText(0, QString::fromStdString(status.panel));
    // The tray uses the data directory's replacement picture when there is one. While offline, a
    // readable trayIconPath_ takes precedence over both.
    QIcon trayPicture =
        icon(status.online ? Picture::Online : Picture::Offline, owner_->dataDirectory());
    if (!status.online && !trayIconPath_.empty()) {
        if (QIcon own = iconFromFile(trayIconPath_); !own.isNull())
            trayPicture = own;
    }
    tray_->setState(QString::fromStdString(status.trayEntry), trayPicture);
    tray_->setToolTip(windowTitle() + "\n" + QString::fromStdString(status.panel).trimmed());
    for (Page* p : pages_)
        p->serverStatusChanged();
}

void MainWindow::toggleServer() {
    if (owner_)
        owner_->lifecycle().toggle();
    else
        toggle_->setChecked(false);
}

void MainWindow::statusTick() {
    if (!owner_)
        return;
    fillColumns();
    for (Page* p : pages_)
        p->statusTick();
}

void MainWindow::fillColumns() {
    const StatusValues values = currentStatusValues(*owner_);
    // Columns 1 to 3 are filled from their stored templates; panel 0 holds the server status set
    // in serverStatusChanged.
    for (int column = 1; column <= 3; ++column) {
        const std::string text = fillColumn(storedColumn(*owner_, column), values);
        panels_->setText(column, plainText(text));
    }
}

void MainWindow::showStatusText(int panel, const std::string& text) {
    // Only the three template columns can be set this way; panel 0 is left to the status.
    if (owner_ && panel >= 1 && panel <= 3)
        panels_->setText(panel, plainText(text));
}

void MainWindow::showStatusBarPlaces() {
    // Writes each place's own name, such as "Status bar 2", so the three columns can be told
    // apart.
    for (int column = 1; column <= 3; ++column)
        panels_->setText(column, QString("Status bar %1").arg(column));
}

void MainWindow::copyServerInfo() {
    if (owner_)
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(owner_->lifecycle().copyServerInfo()));
}

// ---- Logs and spy windows ----

void MainWindow::logLine(logging::ActivityLog::Kind log, const std::string& line) {
    if (!owner_)
        return;
    for (Page* p : pages_)
        p->logLine(log, line);
}

void MainWindow::ircStateChanged(app::IrcBot bot) {
    if (!owner_)
        return;
    for (Page* p : pages_)
        p->ircStateChanged(bot);
}

void MainWindow::ircLogLine(app::IrcBot bot, const std::string& line, bool) {
    if (!owner_)
        return;
    for (Page* p : pages_)
        p->ircLogLine(bot, line);
}

void MainWindow::openSpyWindow(engine::SessionIdType session) {
    if (spyViews_)
        spyViews_->open(session);
}

void MainWindow::appendSpyLine(engine::SessionIdType session, const std::string& line) {
    if (spyViews_)
        spyViews_->appendLine(session, line);
}

// ---- Messages and questions ----

void MainWindow::showPopUp(const std::string& title, const std::string& text) {
    // With no room for another the notification is lost, as there is nowhere to show it.
    if (!owner_)
        return;
    // The appearance is read again on every call, so a changed setting applies to the next pop-up.
    popUps_->component().Appearance = popupAppearance(owner_->settings().popup);
    popUps_->showPopUp(title, text);
}

void MainWindow::message(const std::string& text) {
    // Before attach, messages are kept for takePendingMessages, attach or showAtStart.
    if (!owner_) {
        pending_.push_back(text);
        return;
    }
    openMessageBox(text);
}

void MainWindow::openMessageBox(const std::string& text) {
    // Shown without waiting: the caller (perhaps a socket handler) goes on at once.
    auto* box =
        new QMessageBox(QMessageBox::Information, windowTitle(), plainText(text, kMessageChars),
                        QMessageBox::Ok, isVisible() ? this : nullptr);
    box->setObjectName("messageBox");
    box->setTextFormat(Qt::PlainText);
    // Nothing keeps the pointer, so WA_DeleteOnClose frees the box after it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool MainWindow::confirm(const std::string& question, bool safeAnswer) {
    // Inside a handler of the engine's loop nobody may wait: the nested dialog loop would
    // have to stop serving, or run handlers inside this one.
    if (bridge_.inTurn() || !owner_)
        return safeAnswer;
    QMessageBox box(QMessageBox::Question, windowTitle(), plainText(question, kMessageChars),
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.setObjectName("confirmBox");
    box.setTextFormat(Qt::PlainText);
    // The default button is the safe answer: Yes when safeAnswer is true, No otherwise.
    box.setDefaultButton(safeAnswer ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// ---- Flashing ----

void MainWindow::flash(bool on) {
    if (on && owner_) {
        // Starting only when idle keeps repeated flash(true) calls from restarting the period. The
        // first alert is given at once, and the timer repeats it.
        if (!flashTimer_.isActive()) {
            flashTimer_.start();
            QApplication::alert(this, kFlashMs / 2);
        }
    } else {
        // flash(true) without an owner also stops the timer.
        flashTimer_.stop();
    }
}

void MainWindow::stopFlashing() {
    if (owner_)
        owner_->news().stopFlashing();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A press on the toolbar, one of its buttons, the navigation list or its viewport stops
    // flashing, and the event still goes on to its target.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == toolbar_ || watched->parent() == toolbar_ || watched == navigation_ ||
         watched == navigation_->viewport()))
        stopFlashing();
    return QMainWindow::eventFilter(watched, event);
}

// ---- Toolbar ----

QAction* MainWindow::toolbarAction(const QString& id) {
    if (id == kToggleButton)
        return toggle_;
    if (id == kCopyInfoButton)
        return copyInfo_;
    const auto found = pageActions_.find(id);
    // An unknown id gives null, which setToolbarButtons skips.
    return found == pageActions_.end() ? nullptr : found->second;
}

void MainWindow::setToolbarButtons(const QStringList& ids) {
    toolbar_->clear();
    // Ids with no action, such as those of pages that are not attached, are left out.
    for (const QString& id : ids)
        if (QAction* action = toolbarAction(id)) {
            toolbar_->addAction(action);
            // A press on a button stops flashing before its action runs (which may start it).
            if (QWidget* button = toolbar_->widgetForAction(action))
                button->installEventFilter(this);
        }
}

QStringList MainWindow::toolbarButtons() const {
    QStringList ids;
    // Maps each toolbar action back to its id in toolbar order, searching pageActions_ linearly
    // for page actions.
    for (QAction* action : toolbar_->actions()) {
        if (action == toggle_)
            ids << kToggleButton;
        else if (action == copyInfo_)
            ids << kCopyInfoButton;
        else
            for (const auto& [id, pageAction] : pageActions_)
                if (pageAction == action)
                    ids << id;
    }
    return ids;
}

QDialog* MainWindow::customizeToolbar() {
    auto* dialog = new CustomizeToolbarDialog(toolbarButtons(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choice is applied only when the dialog is accepted, and it is stored as the setting only
    // while an owner is attached.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        setToolbarButtons(dialog->chosen());
        if (owner_)
            owner_->changeSetting(config::setting::ToolbarButtons,
                                  toolbarButtonsText(dialog->chosen()));
    });
    dialog->open();
    return dialog;
}

// The toolbar's (and the main window's) context menu: hide it, or customize it.
QMenu* MainWindow::createPopupMenu() {
    QMenu* menu = QMainWindow::createPopupMenu();
    // A null base menu is replaced by an empty one, so customizing is still offered.
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    QAction* customize = menu->addAction("Customize toolbar...");
    customize->setObjectName("customizeToolbarAction");
    connect(customize, &QAction::triggered, this, &MainWindow::customizeToolbar);
    return menu;
}

// ---- Window state ----

void MainWindow::setCaption(const std::string& caption) {
    setWindowTitle(plainText(caption));
}

void MainWindow::openSetupWizard() {
    // Without the accounts page there is no wizard to open.
    auto* accounts = qobject_cast<AccountsPage*>(page("accountsPage"));
    if (!accounts)
        return;
    showPage("accountsPage");
    accounts->openWizard();
}

void MainWindow::minimizeToTray() {
    // The window hides only where a tray exists to bring it back; otherwise it just minimises.
    if (tray_->available())
        hide();
    else
        showMinimized();
}

void MainWindow::restore() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised goes to the notification area where there is one.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->available())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::showAtStart() {
    // Placement is restored before the first show, so the window appears in its place.
    restorePlacement();
    show();
    for (const std::string& text : takePendingMessages())
        openMessageBox(text);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    savePlacement();
    event->accept();
    // Qt's loop is ended here, because runWindow turns off quitting on the last window closed.
    QCoreApplication::quit();
}

// The toolbar's layout is always kept; the window's place only with "Load last placement".
void MainWindow::savePlacement() {
    if (!owner_)
        return;
    // The states are stored as base64 text, since the settings here hold strings.
    owner_->changeSetting(config::setting::Toolbar, saveState().toBase64().toStdString());
    if (owner_->settings().placeOnLoad)
        owner_->changeSetting(config::setting::Placement, saveGeometry().toBase64().toStdString());
}

void MainWindow::restorePlacement() {
    if (!owner_)
        return;
    const auto stored = [this](config::setting::Id id) {
        return std::get<std::string>(owner_->setting(id));
    };
    const std::string state = stored(config::setting::Toolbar);
    // An empty stored value means nothing was saved, and the built-in layout stays.
    if (!state.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    const std::string geometry = stored(config::setting::Placement);
    if (owner_->settings().placeOnLoad && !geometry.empty())
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
}

}  // namespace gui
