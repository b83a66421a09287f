// The pages "Users online", "Bans" and "Logs", their dialogs, the spy windows and the pop-ups,
// on the real owner with real FTP clients where sessions are involved.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "GuiHarness.h"
#include "gui/FrmMSNPopUp.h"
#include "gui/LogColours.h"
#include "gui/LogView.h"
#include "gui/PlainText.h"
#include "gui/PopUps.h"
#include "gui/SpyWindowView.h"
#include "gui/pages/AddBanDialog.h"
#include "gui/pages/BansPage.h"
#include "gui/pages/LogsPage.h"
#include "gui/pages/MessageDialog.h"
#include "gui/pages/PopupsDialog.h"
#include "gui/pages/UsersOnlinePage.h"
#include "platform/IniFile.h"
#include "support/ReadOnly.h"

using guitest::GuiHarness;
using Kind = logging::ActivityLog::Kind;

namespace {

// Waits one window refresh period plus 50 ms, so batched page refreshes (the Bans and Users-online
// lists) have run before the test reads them.
void settle() {
    QTest::qWait(gui::MainWindow::kRefreshMs + 50);
}

// Display text of one cell, for compact comparisons.
QString cell(QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// Returns "(no name)" when the label is missing, so a failed comparison names the absent label
// instead of dereferencing null.
QString fieldText(QWidget* page, const char* name) {
    auto* label = page->findChild<QLabel*>(name);
    return label ? label->text() : QString("(no %1)").arg(name);
}

// Reads the client's next line, waiting in Qt's loop (which serves the client meanwhile).
QString nextLine(QProcess& client) {
    // qWaitFor keeps Qt's loop running, which is what lets the in-process server answer;
    // "(nothing)" matches no expected reply, so a timeout shows up as a plain mismatch.
    if (!QTest::qWaitFor([&] { return client.canReadLine(); }, 20000))
        return "(nothing)";
    return QString::fromUtf8(client.readLine()).trimmed();
}

// The refusal box shown over a dialog, its text; empty when none is open. Closes it.
QString takeRefusal(QWidget* over) {
    // Pending events are processed first, so a box opened by the action just taken is found.
    QCoreApplication::processEvents();
    auto* box = over->findChild<QMessageBox*>("messageBox");
    if (!box)
        return {};
    const QString text = box->text();
    // The box is deleted directly instead of being answered, so the next call finds none and
    // returns empty.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    delete box;
    return text;
}

}  // namespace

// Each slot has its own GuiHarness; the session slots use real "watch" clients, which print the
// server's replies and "closed" when dropped.
class PagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usersOnlineActsOnTheSelectedSession() {
        GuiHarness h;
        h.addAccount("carol", "pw1");
        h.addAccount("erin", "pw2");
        const int port = h.goOnline();
        h.window.show();
        h.window.showPage("usersOnlinePage");
        auto* page = static_cast<gui::UsersOnlinePage*>(h.window.page("usersOnlinePage"));
        auto& model = page->model();

        auto carol = h.startClient({"watch", QString::number(port), "carol", "pw1"});
        // Carol logs in first, so she is expected in row 0 and erin in row 1.
        QVERIFY(nextLine(*carol).startsWith("230"));
        auto erin = h.startClient({"watch", QString::number(port), "erin", "pw2"});
        QVERIFY(nextLine(*erin).startsWith("230"));
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 2, 5000);
        QCOMPARE(cell(model, 0, 1), QString("carol"));
        QCOMPARE(cell(model, 1, 1), QString("erin"));
        QCOMPARE(cell(model, 1, 2), QString("127.0.0.1"));
        QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
        // Column 0 holds the session id; these ids are used later in the heading, the spy caption
        // and selectSession.
        const QString carolId = cell(model, 0, 0);
        const QString erinId = cell(model, 1, 0);

        // Nothing selected: every action is off and the details say so.
        const char* actions[] = {"sendMessageAction", "spyAction",     "kickAction",
                                 "kickMessageAction", "banUserAction", "banIpAction",
                                 "banBothAction"};
        // QVERIFY2 with the action name shows which action was wrongly enabled.
        for (const char* name : actions)
            QVERIFY2(!page->findChild<QAction*>(name)->isEnabled(), name);
        QCOMPARE(fieldText(page, "userField"), QString("NA"));
        // With no selection kick returns without effect; both sessions remain.
        page->kick();  // does nothing
        QCOMPARE(model.rowCount(), 2);

        // A double-click selects the row and opens "Message" for it.
        QTreeView* list = page->list();
        // visualRect is in viewport coordinates, so the clicks go to the viewport; the first click
        // selects erin, the double-click opens the Message dialog.
        const QRect erinRect = list->visualRect(model.index(1, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, erinRect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, erinRect.center());
        for (const char* name : actions)
            QVERIFY2(page->findChild<QAction*>(name)->isEnabled(), name);
        QCOMPARE(fieldText(page, "userHeading"), "User: [" + erinId + "] erin");
        // The timestamp begins with the year, so only the century digits are checked.
        QVERIFY(fieldText(page, "connectedHeading").startsWith("Connected since: 20"));
        QCOMPARE(fieldText(page, "userField"), QString("erin"));
        QCOMPARE(fieldText(page, "ipField"), QString("127.0.0.1"));
        QCOMPARE(fieldText(page, "sessionUpField"), QString("0"));
        // No transfer is running, so the progress bar sits at zero.
        QCOMPARE(page->findChild<QProgressBar*>("progressBar")->value(), 0);

        // With a time stamp: "214 [date time] text", the client's text shown as it is.
        gui::MessageDialog* dialog = page->messageDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>("headingLabel")->text(),
                 QString("Sending message to erin"));
        // Checking the box makes the dialog prefix the text with "[date time]".
        dialog->findChild<QCheckBox*>("timeStampBox")->setChecked(true);
        auto* text = dialog->findChild<QLineEdit*>("messageText");
        text->setText("hello <b>you</b>");
        QTest::keyClick(text, Qt::Key_Return);  // Enter sends
        const QString stamped = nextLine(*erin);
        // The client's line must be "214 ", the bracketed timestamp, then the typed text with its
        // markup untouched.
        QVERIFY2(QRegularExpression(R"(^214 \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] hello <b>you</b>$)")
                     .match(stamped)
                     .hasMatch(),
                 qPrintable(stamped));
        // The box keeps its state; without it, "214 text".
        page->sendMessage();
        dialog = page->messageDialog();
        QVERIFY(dialog->findChild<QCheckBox*>("timeStampBox")->isChecked());
        dialog->findChild<QCheckBox*>("timeStampBox")->setChecked(false);
        dialog->findChild<QLineEdit*>("messageText")->setText("plain");
        QTest::mouseClick(dialog->findChild<QPushButton*>("sendButton"), Qt::LeftButton);
        QCOMPARE(nextLine(*erin), QString("214 plain"));
        // Cancel sends nothing.
        page->sendMessage();
        page->messageDialog()->findChild<QLineEdit*>("messageText")->setText("never");
        QTest::mouseClick(page->messageDialog()->findChild<QPushButton*>("cancelButton"),
                          Qt::LeftButton);

        // Kick and message: the message first, then the session closes and its row goes with
        // the selection.
        page->kickAndMessage();
        page->messageDialog()->findChild<QLineEdit*>("messageText")->setText("bye");
        QTest::keyClick(page->messageDialog()->findChild<QLineEdit*>("messageText"),
                        Qt::Key_Return);
        QCOMPARE(nextLine(*erin), QString("214 bye"));
        QCOMPARE(nextLine(*erin), QString("closed"));
        // Removing erin's row also clears the selection, so the actions turn off and the user
        // field goes empty.
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 5000);
        QVERIFY(!page->findChild<QAction*>("kickAction")->isEnabled());
        QCOMPARE(fieldText(page, "userField"), QString());

        // Details follow the session every second.
        QVERIFY(page->selectSession(carolId.toULongLong()));
        const QString before = fieldText(page, "lastCommandField");
        QTest::qWait(1100);
        carol->write("NOOP\n");
        QVERIFY(nextLine(*carol).startsWith("200"));
        // The details refresh on their own, so the last command field shows the NOOP within three
        // seconds without another selection.
        QTRY_VERIFY_WITH_TIMEOUT(fieldText(page, "lastCommandField") != before, 3000);

        // Spy on user: one window, its caption and the session's command lines.
        page->spy();
        page->spy();
        gui::SpyWindowViews* spies = h.window.spyViews();
        QCOMPARE(spies->size(), size_t(1));
        gui::SpyWindowView* spy = spies->view(0);
        QVERIFY(spy->isVisible());
        QCOMPARE(spy->windowTitle(), "Spying on: carol (ID: " + carolId + ")");
        QVERIFY(spy->isWindow());
        carol->write("SYST\n");
        QVERIFY(nextLine(*carol).startsWith("215"));
        // The transcript gets the session's command lines as they happen.
        QTRY_VERIFY_WITH_TIMEOUT(spy->transcript()->toPlainText().contains("SYST "), 3000);

        // Ban > User and IP: two rows, account first, and the session closed once.
        page->findChild<QAction*>("banBothAction")->trigger();
        QCOMPARE(nextLine(*carol), QString("closed"));
        const policy::BanTable& bans = h.owner->bans();
        QCOMPARE(bans.size(), size_t(2));
        QCOMPARE(bans.at(0).text, std::string("carol"));
        QCOMPARE(bans.at(1).text, std::string("127.0.0.1"));
        // Bans made from the window are recorded as by "Local user".
        QCOMPARE(bans.at(0).bannedBy, std::string("Local user"));
        // The Bans page list is refreshed in batches, so the test waits before reading its model.
        settle();
        auto& banModel = static_cast<gui::BansPage*>(h.window.page("bansPage"))->model();
        QCOMPARE(banModel.rowCount(), 2);
        QCOMPARE(cell(banModel, 1, 0), QString("127.0.0.1"));
        // Column 3 shows the unban time; a permanent ban shows "Never".
        QCOMPARE(cell(banModel, 1, 3), QString("Never"));
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 0, 5000);
        // The spy window stays, receiving nothing; closing it makes it reusable.
        QVERIFY(spy->isVisible());
        spy->close();
        // Once the spy window is closed no spy window counts as open.
        QVERIFY(!h.owner->spyWindows().anyOpen());
    }

    void spyWindowPerformsAndSaves() {
        GuiHarness h;
        h.addAccount("carol", "pw1");
        const int port = h.goOnline();
        // No window is shown here; the spy works on the harness window's views.
        auto carol = h.startClient({"watch", QString::number(port), "carol", "pw1"});
        QVERIFY(nextLine(*carol).startsWith("230"));
        QTRY_COMPARE_WITH_TIMEOUT(h.owner->online().size(), size_t(1), 5000);
        auto* page = static_cast<gui::UsersOnlinePage*>(h.window.page("usersOnlinePage"));
        // Waits for the Users-online list to fill, so row 0 exists and its id can be read.
        settle();
        const QString id = cell(page->model(), 0, 0);
        QVERIFY(page->selectSession(id.toULongLong()));
        page->spy();
        gui::SpyWindowView* spy = h.window.spyViews()->view(0);
        QVERIFY(spy);
        carol->write("PWD\n");
        QVERIFY(nextLine(*carol).startsWith("257"));
        QTRY_VERIFY_WITH_TIMEOUT(spy->transcript()->toPlainText().contains("PWD "), 3000);

        // Save log: a refused write shows why and keeps the file that was there.
        const std::string folder = h.dir.file("saved");
        h.dir.write("saved/spy.txt", "earlier\r\n");
        {
            // While readOnly is in scope the save must fail; a returned value is the reason for
            // the refusal.
            testsupport::ReadOnlyFolder readOnly(folder);
            QVERIFY(h.owner->spyWindows().save(0, folder + "/spy.txt").has_value());
        }
        std::ifstream kept(folder + "/spy.txt");
        std::string first;
        std::getline(kept, first);
        // getline strips the LF but not the CR, so the first line still reads "earlier\r": the old
        // file was kept whole.
        QCOMPARE(first, std::string("earlier\r"));

        // Perform "Kick" closes the watched session.
        spy->action()->setCurrentText("Kick");
        QTest::mouseClick(spy->findChild<QPushButton*>("performButton"), Qt::LeftButton);
        QCOMPARE(nextLine(*carol), QString("closed"));
        QCOMPARE(h.owner->bans().size(), size_t(0));
    }

    // Each row opens the dialog either new (editing empty) or on an existing ban, types a value
    // and presses OK; refusal is the expected box text, empty when accepted.
    void addBanDialogChecksInOrder_data() {
        QTest::addColumn<QString>("editing");  // empty: "New ban"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::newRow("blank") << ""
                               << ""
                               << "Ban can't be blank";
        QTest::newRow("already banned") << ""
                                        << "10.0.0.9"
                                        << "Ban: 10.0.0.9 already exists";
        // "no such user" is neither an account nor an address, but it is already banned: the
        // duplicate check comes before the validity check.
        QTest::newRow("duplicate before validity") << ""
                                                   << "no such user"
                                                   << "Ban: no such user already exists";
        QTest::newRow("group over 255") << ""
                                        << "256.1.1.1"
                                        << "256.1.1.1 is not a valid account or valid IP address";
        QTest::newRow("three groups") << ""
                                      << "1.2.3"
                                      << "1.2.3 is not a valid account or valid IP address";
        // No trimming: the trailing space stays in the value and in the message, giving a double
        // space.
        QTest::newRow("trailing space") << ""
                                        << "1.2.3.4 "
                                        << "1.2.3.4  is not a valid account or valid IP address";
        // Account names match case-sensitively, so "Carol" is not the account "carol".
        QTest::newRow("account case differs") << ""
                                              << "Carol"
                                              << "Carol is not a valid account or valid IP address";
        QTest::newRow("html is just text") << ""
                                           << "<b>x</b>"
                                           << "<b>x</b> is not a valid account or valid IP address";
        // Leading zeros in an address group are accepted.
        QTest::newRow("leading zeros") << ""
                                       << "192.168.001.010"
                                       << "";
        QTest::newRow("account") << ""
                                 << "carol"
                                 << "";
        QTest::newRow("edit to blank") << "10.0.0.9"
                                       << ""
                                       << "Ban can't be blank";
        // Keeping the same value while editing is accepted and writes nothing.
        QTest::newRow("edit unchanged") << "10.0.0.9"
                                        << "10.0.0.9"
                                        << "";
        QTest::newRow("edit to invalid") << "10.0.0.9"
                                         << "999.1.1.1"
                                         << "999.1.1.1 is not a valid account or valid IP address";
        QTest::newRow("edit to address") << "10.0.0.9"
                                         << "10.0.0.8"
                                         << "";
    }

    void addBanDialogChecksInOrder() {
        QFETCH(QString, editing);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        GuiHarness h;
        h.addAccount("carol", "pw1");
        policy::BanTable& bans = h.owner->bans();
        bans.banPermanently("10.0.0.9", "Anti-hammer");
        bans.banPermanently("no such user", "Anti-hammer");
        // The table rows and the file text are kept to prove that a refusal changes neither.
        const std::vector<policy::BanRow> before = bans.rows();
        const std::string fileBefore = h.dir.read("bans.dat");

        std::optional<std::string> edited;
        if (!editing.isEmpty())
            edited = editing.toStdString();
        gui::AddBanDialog dialog(*h.owner, edited);
        dialog.show();
        // The title is "Add ban" whether the dialog adds or edits.
        QCOMPARE(dialog.windowTitle(), QString("Add ban"));
        // The combo offers the account names, and there is one account, carol.
        QCOMPARE(dialog.banField()->count(), 1);  // the account names
        // The unban-on controls are disabled: bans from this dialog are permanent, as the "Never"
        // checked below shows.
        QVERIFY(!dialog.findChild<QWidget*>("unbanOnGroup")->isEnabled());
        dialog.banField()->setCurrentText(typed);
        QTest::mouseClick(dialog.findChild<QPushButton*>("okayButton"), Qt::LeftButton);
        // takeRefusal also closes the box, so each row sees only its own refusal.
        QCOMPARE(takeRefusal(&dialog), refusal);
        if (!refusal.isEmpty()) {
            QVERIFY(dialog.isVisible());
            QCOMPARE(bans.rows().size(), before.size());
            QCOMPARE(h.dir.read("bans.dat"), fileBefore);
            return;
        }
        QVERIFY(!dialog.isVisible());
        // An unchanged edit leaves bans.dat byte for byte as it was.
        if (editing == typed) {
            QCOMPARE(h.dir.read("bans.dat"), fileBefore);
            return;
        }
        // The new ban is in the table with the local user and no unban time, and bans.dat has a
        // section named by its text with a bannedby key.
        const ptrdiff_t row = bans.find(typed.toStdString());
        QVERIFY(row >= 0);
        QCOMPARE(bans.at(static_cast<size_t>(row)).bannedBy, std::string("Local user"));
        QCOMPARE(bans.at(static_cast<size_t>(row)).unbanOn, std::string("Never"));
        platform::IniFile file(bans.path());
        QCOMPARE(file.readString(typed.toStdString(), "bannedby", ""), std::string("Local user"));
        // An edit replaces the old ban, not adds to it: the count stays the same and the old text
        // is gone from both the table and the file.
        if (!editing.isEmpty()) {
            QCOMPARE(bans.rows().size(), before.size());
            QCOMPARE(bans.find(editing.toStdString()), ptrdiff_t(-1));
            QVERIFY(!file.sectionExists(editing.toStdString()));
        }
    }

    void bansPageMenuFollowsTheSelection() {
        GuiHarness h;
        h.owner->bans().banPermanently("10.0.0.1", "Anti-hammer");
        h.owner->bans().banPermanently("10.0.0.2", "Anti-hammer");
        settle();
        auto* page = static_cast<gui::BansPage*>(h.window.page("bansPage"));
        auto& model = page->model();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(cell(model, 0, 1), QString("Anti-hammer"));
        // The ban date starts with the year's first digits.
        QVERIFY(cell(model, 0, 2).startsWith("20"));
        auto* edit = page->findChild<QAction*>("editBanAction");
        auto* unban = page->findChild<QAction*>("unbanAction");
        QVERIFY(page->findChild<QAction*>("newBanAction")->isEnabled());
        QVERIFY(!edit->isEnabled() && !unban->isEnabled());
        // Unban with no selection removes nothing.
        unban->trigger();  // nothing selected: nothing happens
        QCOMPARE(h.owner->bans().size(), size_t(2));

        page->list()->setCurrentIndex(model.index(0, 0));
        QVERIFY(edit->isEnabled() && unban->isEnabled());
        // Edit opens an AddBanDialog as a child of the page, filled with the selected ban's text;
        // reject closes it unchanged.
        edit->trigger();
        QVERIFY(page->findChild<gui::AddBanDialog*>());
        QCOMPARE(page->findChild<gui::AddBanDialog*>()->banField()->currentText(),
                 QString("10.0.0.1"));
        page->findChild<gui::AddBanDialog*>()->reject();

        // Unban removes the ban from the table and its section from bans.dat; after the refresh
        // the other ban moves up to row 0.
        unban->trigger();
        settle();
        QCOMPARE(h.owner->bans().size(), size_t(1));
        QVERIFY(!platform::IniFile(h.owner->bans().path()).sectionExists("10.0.0.1"));
        QCOMPARE(cell(model, 0, 0), QString("10.0.0.2"));
        // The unbanned row took the selection with it: a second Unban removes nothing.
        QVERIFY(!unban->isEnabled());
        unban->trigger();
        QCOMPARE(h.owner->bans().size(), size_t(1));
    }

    void aFailedBanWriteIsShownAndKeepsTheFile() {
        GuiHarness h;
        h.window.show();
        h.owner->bans().banPermanently("10.0.0.1", "Anti-hammer");
        const std::string fileBefore = h.dir.read("bans.dat");
        {
            // The whole harness folder is read-only only inside this block, so the write of
            // bans.dat must fail there.
            testsupport::ReadOnlyFolder readOnly(h.dir.path());
            gui::AddBanDialog dialog(*h.owner, std::nullopt, &h.window);
            dialog.banField()->setCurrentText("10.0.0.2");
            // okay is called directly, without a click, so the check runs exactly as the OK button
            // would run it.
            dialog.okay();
        }
        QCOMPARE(h.dir.read("bans.dat"), fileBefore);
        // The box reporting the failed write is a child of the window; pending events are
        // processed before looking for it.
        QCoreApplication::processEvents();
        auto* box = h.window.findChild<QMessageBox*>("messageBox");
        QVERIFY(box);
        // The box text names the file that could not be written.
        QVERIFY2(box->text().contains("bans.dat"), qPrintable(box->text()));
    }

    void logColours_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("simple");
        // Each expected span is start:length:colour, "-" when it has no colour, plus ":b" when
        // bold, joined by spaces in the order logSpans returns them.
        QTest::addColumn<QString>("spans");  // start:length:colour[:b] …
        // The parenthesised stamp, 23 characters including both brackets, is the only span.
        QTest::newRow("stamp teal") << "(2026-01-02 - 10:00:00) x" << true << "0:23:#008080";
        // The reply span (from 12, 19 characters, to the line's end) comes before the stamp and
        // the session id in the result, so the order is not that of the text.
        QTest::newRow("session id, reply 230 blue") << "(d - t) [3] 230 User logged in." << false
                                                    << "12:19:#0000ff 0:7:#008080 8:3:#3a6ea5";
        // A 230 that does not follow the session id gets no reply span.
        QTest::newRow("230 not at the start")
            << "(d - t) [3] 530 230" << false << "0:7:#008080 8:3:#3a6ea5";
        QTest::newRow("server online")
            << "(d - t) Server online" << false << "0:7:#008080 8:13:#008000:b";
        // "Server offline" (14 characters) is bold but carries no colour.
        QTest::newRow("server offline bold only")
            << "(d - t) Server offline" << false << "0:7:#008080 8:14:-:b";
        // "Server is online" is coloured only in the Simple view; the Raw view leaves it plain.
        QTest::newRow("simple: server is online")
            << "(d - t) Server is online" << true << "0:7:#008080 8:16:#008000:b";
        QTest::newRow("raw: server is online plain")
            << "(d - t) Server is online" << false << "0:7:#008080";
        // An unclosed "(" or "[" after the stamp produces no span.
        QTest::newRow("unclosed spans") << "(d - t) bob (1.2.3.4 [x" << true << "0:7:#008080";
    }

    void logColours() {
        QFETCH(QString, line);
        QFETCH(bool, simple);
        QFETCH(QString, spans);
        QStringList got;
        // Each span is rendered in the same text form as the data column so the whole list
        // compares at once.
        for (const gui::LogSpan& s : gui::logSpans(line, simple))
            got << QString("%1:%2:%3%4")
                       .arg(s.start)
                       .arg(s.length)
                       .arg(s.colour.isValid() ? s.colour.name() : "-")
                       .arg(s.bold ? ":b" : "");
        QCOMPARE(got.join(' '), spans);
    }

    void logsPageShowsBoundedPlainLines() {
        GuiHarness h;
        auto* page = static_cast<gui::LogsPage*>(h.window.page("logsPage"));
        QCOMPARE(page->tabs()->tabText(0), QString("Simple log"));
        QCOMPARE(page->tabs()->tabText(1), QString("Raw FTP log"));
        gui::LogView* simple = page->view(Kind::Simple);
        QVERIFY(simple->isReadOnly());
        QCOMPARE(simple->lineWrapMode(), QPlainTextEdit::NoWrap);

        // Client text: HTML stays literal, a direction override is escaped, a huge name cut.
        logging::ActivityLogs& logs = h.owner->logs();
        logs.logSimpleEvent("<b>bold</b>", "1.2.3.4", "has connected");
        logs.logSimpleEvent(std::string("evil\u202Eexe.txt"), "1.2.3.4", "has connected");
        logs.logSimpleEvent(std::string(10000, 'n'), "1.2.3.4", "has connected");
        // flush is called before reading so the three lines just logged are in the view's text.
        simple->flush();
        const QStringList lines = simple->toPlainText().split('\n');
        // The last three lines are the three events in order; the HTML one is shown as literal
        // text.
        QVERIFY(lines[lines.size() - 3].contains("<b>bold</b> (1.2.3.4) has connected"));
        QVERIFY(!lines[lines.size() - 2].contains(QChar(0x202E)));
        // The 10000-character name is cut, so its line stays well under 5000 characters.
        QVERIFY(lines.last().size() < 5000);

        // A burst beyond the cap keeps only the newest lines.
        const int cap = static_cast<int>(logging::ActivityLog::kViewLines);
        // cap + 500 lines numbered from 0: the view must keep exactly cap lines ending with number
        // cap + 499.
        for (int i = 0; i < cap + 500; ++i)
            logs.logRaw("[1] line " + std::to_string(i));
        gui::LogView* raw = page->view(Kind::Raw);
        QTRY_COMPARE_WITH_TIMEOUT(raw->lineCount(), cap, 2000);
        QVERIFY(raw->toPlainText().endsWith("[1] line " + QString::number(cap + 499)));

        // Clear empties the view shown, not the other one, not the file.
        page->tabs()->setCurrentIndex(1);
        // Clear acts on the tab shown, which is set to the Raw log (index 1) just before.
        QTest::mouseClick(page->findChild<QPushButton*>("clearButton"), Qt::LeftButton);
        QCOMPARE(raw->lineCount(), 0);
        QVERIFY(simple->lineCount() > 0);
        // The raw log's kept lines are emptied too, not only the widget.
        QVERIFY(logs.raw().view().empty());

        // Save writes the view; a refused write shows why and keeps the older file.
        logs.logSimple("after");
        const std::string target = h.dir.file("out/simple.txt");
        h.dir.write("out/simple.txt", "older\r\n");
        {
            testsupport::ReadOnlyFolder readOnly(h.dir.file("out"));
            // save returns false when the write is refused; the file written earlier must be
            // untouched.
            QVERIFY(!page->save(Kind::Simple, QString::fromStdString(target)));
        }
        QCOMPARE(h.dir.read("out/simple.txt"), std::string("older\r\n"));
        // The refusal is shown in a box over the page.
        QVERIFY(!takeRefusal(page).isEmpty());
        // A target given as "out/saved" is written as "out/saved.txt", with CRLF line endings.
        QVERIFY(page->save(Kind::Simple, QString::fromStdString(h.dir.file("out/saved"))));
        QVERIFY(h.dir.read("out/saved.txt").find("after\r\n") != std::string::npos);
    }

    void popUpsSlideCascadeAndCloseOnClick() {
        GuiHarness h;
        gui::PopUps& popUps = h.window.popUps();
        // The pop-up time is set to one second so the second pop-up leaves within the test's wait.
        h.owner->changeSetting(config::setting::PopupSeconds, int32_t{1});
        // The title and text carry markup and a CR, and the second pop-up's text is very long.
        h.window.showPopUp("File downloaded", "<i>bob</i> has downloaded\r/x");
        h.window.showPopUp("File uploaded", std::string(10000, 'u'));
        QList<gui::TfrmMSNPopUp*> windows = popUps.windows();
        QCOMPARE(windows.size(), 2);
        gui::TfrmMSNPopUp* first = windows[0];
        // Pop-ups are frameless, stay on top and are shown without taking focus.
        QVERIFY(first->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(first->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(first->title(), QString("File downloaded"));
        // Right after being shown the first pop-up is still sliding in.
        QVERIFY(first->slidingIn());
        // Stacked: the second above the first.
        QTRY_VERIFY_WITH_TIMEOUT(!windows[1]->slidingIn(), 3000);
        // Cascading puts the second pop-up above the first: its bottom edge is higher than the
        // first's top.
        QVERIFY(windows[1]->geometry().bottom() < first->geometry().top());
        // A click closes one at once; the other slides out after its time.
        QPointer<gui::TfrmMSNPopUp> second = windows[1];
        // Clicking a pop-up closes it at once, leaving one; the other closes itself after its time
        // and none stay open.
        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(popUps.windows().size(), 1, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 10000);
        QCOMPARE(popUps.component().openCount(), 0);
    }

    void popupsDialogAcceptsWholeSeconds_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("whole") << "25"
                               << "";
        QTest::newRow("text") << "ten"
                              << "ten isn't a valid number";
        QTest::newRow("decimal") << "2.5"
                                 << "2.5 isn't a valid number";
        // Empty text still gets the message, which then starts with a space.
        QTest::newRow("blank") << ""
                               << " isn't a valid number";
    }

    void popupsDialogAcceptsWholeSeconds() {
        QFETCH(QString, seconds);
        QFETCH(QString, refusal);
        // A default appearance is the starting point; only the tested fields are changed.
        notify::PopupAppearance start;
        gui::PopupsDialog dialog(start);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("Popups"));
        dialog.seconds()->setText(seconds);
        dialog.cascade()->setChecked(false);
        // Sets colour slot 1 to RGB (1, 2, 3), read back as color1 when accepted.
        dialog.chooseColour(1, {1, 2, 3});
        dialog.okay();
        QCOMPARE(takeRefusal(&dialog), refusal);
        // A refused value keeps the dialog open; an accepted one closes it.
        QCOMPARE(dialog.isVisible(), !refusal.isEmpty());
        if (refusal.isEmpty()) {
            // Accepted seconds are stored as the whole number typed.
            QCOMPARE(dialog.appearance().seconds, seconds.toInt());
            QVERIFY(!dialog.appearance().cascade);
            QCOMPARE(dialog.appearance().color1, (notify::PopupColor{1, 2, 3}));
        }
    }

    void popupAppearanceIsStored() {
        GuiHarness h;
        notify::PopupAppearance a;
        // color1 is stored as "#123456", seconds as an integer, and reading the settings back
        // yields the same appearance.
        a.color1 = {0x12, 0x34, 0x56};
        a.seconds = 42;
        a.cascade = false;
        gui::storePopupAppearance(*h.owner, a);
        QCOMPARE(h.owner->store().readString(config::kTarnbyFtp, "popup color 1"),
                 std::string("#123456"));
        QCOMPARE(h.owner->store().readInteger(config::kTarnbyFtp, "popup seconds"), 42);
        QCOMPARE(gui::popupAppearance(h.owner->settings().popup), a);
        // Not a colour, or seconds out of range: the initial values.
        const notify::PopupAppearance loaded =
            gui::popupAppearance(config::PopupAppearance("red", "#ffffff", 0, true));
        QCOMPARE(loaded.seconds, notify::PopupAppearance{}.seconds);
        QCOMPARE(loaded.color1, notify::PopupAppearance{}.color1);
    }

    void clientTextStaysPlainAndNarrow() {
        GuiHarness h;
        const std::string huge(10000, 'x');
        // One ban text holds markup and U+202E, the other is 10000 characters; they are row 0 and
        // row 1 in the order added.
        h.owner->bans().banPermanently("<img src=x>\u202Eevil", "Anti-hammer");
        h.owner->bans().banPermanently(huge, "Anti-hammer");
        h.window.show();
        h.window.showPage("bansPage");
        // The size is taken before the list fills, so the last check shows that long text did not
        // widen the window.
        const QSize size = h.window.size();
        settle();
        auto& model = static_cast<gui::BansPage*>(h.window.page("bansPage"))->model();
        QVERIFY(cell(model, 0, 0).startsWith("<img src=x>"));
        // The markup stays literal, and the direction override is escaped rather than shown.
        QVERIFY(!cell(model, 0, 0).contains(QChar(0x202E)));
        // The long text is cut to at most kMaxShownChars characters plus the ellipsis.
        QVERIFY(cell(model, 1, 0).size() <= gui::kMaxShownChars + 1);
        QCOMPARE(h.window.size(), size);
    }

    void ircViewsFollowTheBotInPlainText() {
        GuiHarness h;
        h.window.show();
        h.window.showPage("ircAdminPage");
        QWidget* page = h.window.page("ircAdminPage");
        auto* tabs = page->findChild<QTabWidget*>("ircAdminViews");
        QVERIFY(tabs);
        // No tab exists until the bot joins a channel.
        QCOMPARE(tabs->count(), 0);
        irc::ChannelViews& views = h.owner->ircBots().admin().views();
        views.ownJoin("#tarnby");
        // Names arrive as one space-separated string; "@tarnbot" and "<i>eve</i>" become two list
        // items, the second shown literally.
        views.names("#tarnby", "@tarnbot <i>eve</i>");
        // The CR inside the message is expected not to start a second block in the transcript.
        views.append("#tarnby", "eve: <b>hi</b>\rforged");
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QString("#tarnby"));
        auto* transcript = tabs->widget(0)->findChild<QPlainTextEdit*>("ircTranscript");
        auto* users = tabs->widget(0)->findChild<QListWidget*>("ircUsers");
        QCOMPARE(users->count(), 2);
        QCOMPARE(users->item(1)->text(), QString("<i>eve</i>"));
        QCOMPARE(transcript->document()->blockCount(), 1);  // the CR forges no line
        QVERIFY(transcript->toPlainText().startsWith("eve: <b>hi</b>"));
        // Clearing the admin chat empties the transcript the tab shows.
        h.owner->ircBots().clearAdminChat();
        QVERIFY(transcript->toPlainText().isEmpty());
    }

    void ircAdvertisingListsAreStoredFromThePage() {
        GuiHarness h;
        h.window.show();
        h.window.showPage("ircAdvertisingPage");
        QWidget* page = h.window.page("ircAdvertisingPage");
        // The channel is added as "abc" and listed as "#abc".
        h.owner->ircBots().addAdChannel("abc");
        // The page is left and shown again before the list is read, and then it holds the added
        // channel.
        h.window.showPage("homePage");
        h.window.showPage("ircAdvertisingPage");
        auto* channels = page->findChild<QListWidget*>("ircAdChannels");
        QCOMPARE(channels->count(), 1);
        QCOMPARE(channels->item(0)->text(), QString("#abc"));
        auto* text = page->findChild<QPlainTextEdit*>("ircAdTemplate");
        // Editing the template text stores it in the settings at once, one entry per line.
        text->setPlainText("Get %port%\nnow");
        QCOMPARE(h.owner->settings().adTemplate, (std::vector<std::string>{"Get %port%", "now"}));
        auto* variables = page->findChild<QTreeWidget*>("ircAdVariables");
        // The variable list has four entries; double-clicking the first one appends "%account%" on
        // a new line of the template.
        QCOMPARE(variables->topLevelItemCount(), 4);
        Q_EMIT variables->itemDoubleClicked(variables->topLevelItem(0), 0);
        QCOMPARE(text->toPlainText(), QString("Get %port%\nnow\n%account%"));
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot, with every _data slot feeding
// its test's rows.
QTEST_MAIN(PagesTest)
#include "pages_test.moc"
