// The settings pages on the real owner: every control stores its change at once through the
// settings table, the enabling rules, the confirmations (answered here), and the dialogs'
// refusals.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "GuiHarness.h"
#include "gui/PopUps.h"
#include "gui/pages/ExecuteDialog.h"
#include "gui/pages/IpAccessDialog.h"
#include "gui/pages/IpAccessSettingsPage.h"
#include "gui/pages/LoggingSettingsPage.h"
#include "gui/pages/NotificationsSettingsPage.h"
#include "gui/pages/PopupsDialog.h"
#include "platform/IniFile.h"
#include "support/ReadOnly.h"

using guitest::GuiHarness;
using namespace config::setting;

namespace {

// Looks the widget up by object name among all descendants of the page and stops the whole run
// with qFatal when it is absent, so a renamed control fails at once by name instead of through a
// null pointer.
template <typename T>
T* child(QWidget* page, const char* name) {
    T* found = page->findChild<T*>(name);
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Answers the next modal question with the button of this role.
void answerNextQuestion(QMessageBox::StandardButton answer, QString* asked) {
    // The answer is queued with a zero timer, so it runs once the modal question opened by the
    // caller's next click starts its own event loop; it must therefore be set up before that
    // click. When it fires with no modal box open, it does nothing and leaves asked untouched.
    QTimer::singleShot(0, [answer, asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *asked = box->text();
        // Clicking the button of that role closes the box, and the code that asked goes on with
        // this answer.
        box->button(answer)->click();
    });
}

// The message box the window shows without waiting; its text, and closes it.
QString takeMessage(QWidget* over) {
    // Lets queued events run first, so a box the window opened without waiting exists before the
    // search; the box is found by its object name among the children of over.
    QCoreApplication::processEvents();
    auto* box = over->findChild<QMessageBox*>("messageBox");
    // No box gives an empty string, which the tests read as no message shown.
    if (!box)
        return {};
    const QString text = box->text();
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    // Deleting the box here means a later call cannot find it again and return the same text
    // twice.
    delete box;
    return text;
}

// Reads the value from the owner's settings store, not from the control, so it shows what was
// actually written; std::get throws if the id does not hold a bool.
bool stored(GuiHarness& h, Id id) {
    return std::get<bool>(config::readSetting(h.owner->store(), id));
}

}  // namespace

// Each slot builds its own GuiHarness, so no setting, file or window carries over from one test to
// the next.
class SettingsPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every general box is usable from the start. Start-on-load begins off and place-on-load
    // begins on, and a single click changes both the store and the owner's live settings with no
    // Apply step.
    void generalBoxesStoreAtOnce() {
        GuiHarness h;
        QWidget* page = h.window.page("generalSettingsPage");
        for (const char* name : {"startOnLoadBox", "minimizeWithWindowsBox", "minimizeOnLoadBox",
                                 "placeOnLoadBox", "checkForUpdatesBox"})
            QVERIFY2(child<QCheckBox>(page, name)->isEnabled(), name);
        QVERIFY(!stored(h, StartOnLoad));
        child<QCheckBox>(page, "startOnLoadBox")->click();
        QVERIFY(stored(h, StartOnLoad));
        QVERIFY(h.owner->settings().startOnLoad);
        QVERIFY(stored(h, PlaceOnLoad));
        child<QCheckBox>(page, "placeOnLoadBox")->click();
        QVERIFY(!stored(h, PlaceOnLoad));
    }

    // The window is shown so the message box raised on failure has a visible parent to appear
    // over.
    void loadWithWindowsWritesAndRemovesTheAutostartEntry() {
        GuiHarness h;
        h.window.show();
        QWidget* page = h.window.page("generalSettingsPage");
        auto* box = child<QCheckBox>(page, "loadWithWindowsBox");
        const std::string entry = h.autostartPath();
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(box->isChecked());
        QVERIFY(std::filesystem::exists(entry));
        const std::string content = h.dir.read("autostart/tarnby-ftp.desktop");
        // The written entry must contain a closing quote followed by the argument windows at the
        // end of a line.
        QVERIFY(content.find("\" windows\n") != std::string::npos);
        box->click();
        QVERIFY(!std::filesystem::exists(entry));
        // A folder that cannot be written: the reason is shown, the box stays off.
        {
            // The folder is read-only only inside these braces, so it is writable again before the
            // checks below run.
            testsupport::ReadOnlyFolder readOnly(h.dir.file("autostart"));
            box->click();
        }
        QVERIFY(!box->isChecked());
        QVERIFY(!takeMessage(&h.window).isEmpty());
    }

    // Enforcing accounts starts on. Switching it off asks first: No leaves the box and the stored
    // value on, and Yes clears both.
    void enforceAccountsAsksBeforeSwitchingOff() {
        GuiHarness h;
        QWidget* page = h.window.page("securitySettingsPage");
        auto* enforce = child<QCheckBox>(page, "enforceAccountsBox");
        QVERIFY(enforce->isChecked());
        QString asked;
        answerNextQuestion(QMessageBox::No, &asked);
        enforce->click();
        QCOMPARE(asked, QString(app::kEnforceAccountsQuestion));
        QVERIFY(enforce->isChecked());
        QVERIFY(stored(h, EnforceAccounts));
        answerNextQuestion(QMessageBox::Yes, &asked);
        enforce->click();
        QVERIFY(!enforce->isChecked());
        QVERIFY(!stored(h, EnforceAccounts));
        // Switching on asks nothing.
        asked.clear();
        answerNextQuestion(QMessageBox::No, &asked);
        enforce->click();
        // Runs the queued answer now. With no question open it finds no modal box, so asked stays
        // empty, and it cannot fire later in another step.
        QCoreApplication::processEvents();
        QVERIFY(asked.isEmpty());
        QVERIFY(stored(h, EnforceAccounts));
    }

    // The limit spins stay disabled until their boxes are checked. A value set on a spin is stored
    // at once, for example 40 users or 7 connections.
    void securityLimitsFollowTheirBoxes() {
        GuiHarness h;
        QWidget* page = h.window.page("securitySettingsPage");
        auto* maxOn = child<QCheckBox>(page, "maxUsersBox");
        auto* max = child<QSpinBox>(page, "maxUsersSpin");
        QCOMPARE(max->minimum(), 1);
        QCOMPARE(max->maximum(), 2000);
        QVERIFY(!max->isEnabled());
        maxOn->click();
        QVERIFY(max->isEnabled());
        max->setValue(40);
        QVERIFY(h.owner->settings().maxUsers);
        QCOMPARE(h.owner->settings().maxUsersAllowed, 40);

        auto* hammer = child<QCheckBox>(page, "antiHammerBox");
        auto* connections = child<QSpinBox>(page, "hammerConnectionsSpin");
        QCOMPARE(connections->maximum(), 200);
        QVERIFY(!connections->isEnabled());
        hammer->click();
        QVERIFY(connections->isEnabled());
        connections->setValue(7);
        QCOMPARE(std::get<int32_t>(config::readSetting(h.owner->store(), AntiHammerConIn)), 7);
        // Banning forever is the default; the timed ban and its minutes (15) stay disabled after
        // anti-hammer is switched on.
        QVERIFY(child<QRadioButton>(page, "banForeverRadio")->isChecked());
        QVERIFY(!child<QRadioButton>(page, "banForRadio")->isEnabled());
        QVERIFY(!child<QSpinBox>(page, "banMinutesSpin")->isEnabled());
        QCOMPARE(child<QSpinBox>(page, "banMinutesSpin")->value(), 15);
    }

    // Pasted rows insert the whole string in one change: a refused paste leaves the field at the 7
    // set beforehand, and so does a blank field or a minus sign.
    void speedCapKeepsOnlyDecimalNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keystrokes");  // else pasted at once
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "12" << false << "12";
        QTest::newRow("fraction") << "1.5" << false << "1.5";
        QTest::newRow("trailing point") << "3." << false << "3.";
        QTest::newRow("letters pasted") << "12k" << false << "7";
        QTest::newRow("two points pasted") << "1.2.3" << false << "7";
        QTest::newRow("negative pasted") << "-1" << false << "7";
        QTest::newRow("blank") << "" << false << "7";
        // Each keystroke is a change: a refused one goes back to the last number kept.
        QTest::newRow("letters typed") << "12k" << true << "12";
        // Traced key by key: 1, 1. and 1.2 are kept, the second point would give 1.2. and is
        // refused, so 1.2 stays, and the 3 then gives 1.23.
        QTest::newRow("two points typed") << "1.2.3" << true << "1.23";
    }

    // Every row first stores 7, so each refused change has a known last good value to fall back
    // to, and both the text and the stored value must equal shown.
    void speedCapKeepsOnlyDecimalNumbers() {
        QFETCH(QString, typed);
        QFETCH(bool, keystrokes);
        QFETCH(QString, shown);
        GuiHarness h;
        QWidget* page = h.window.page("serverSettingsPage");
        auto* cap = child<QLineEdit>(page, "speedCapField");
        cap->selectAll();
        cap->insert("7");
        QCOMPARE(h.owner->settings().maxUpload, std::string("7"));
        cap->selectAll();
        if (keystrokes) {
            QTest::keyClicks(cap, typed);
        } else if (typed.isEmpty()) {
            QTest::keyClick(cap, Qt::Key_Delete);
        } else {
            cap->insert(typed);
        }
        QCOMPARE(cap->text(), shown);
        QCOMPARE(QString::fromStdString(h.owner->settings().maxUpload), shown);
    }

    void passiveAddressAndRange() {
        GuiHarness h;
        h.window.show();
        QWidget* page = h.window.page("serverSettingsPage");
        auto* box = child<QCheckBox>(page, "passiveBox");
        auto* address = child<QLineEdit>(page, "passiveIpField");
        // Typed with the box off: stored as it goes.
        address->setFocus();
        address->home(false);
        QTest::keyClicks(address, "192168001010");
        QCOMPARE(address->text(), QString("192.168.001.010"));
        QCOMPARE(h.owner->settings().passiveIP, std::string("192.168.001.010"));
        box->click();
        QVERIFY(h.owner->settings().passiveMode);
        // With the box on, the keystroke that breaks it is refused and turns the box off; the
        // stored address stays the last good one (a part of one digit is still an address).
        address->end(false);
        QTest::keyClick(address, Qt::Key_Backspace);
        QTest::keyClick(address, Qt::Key_Backspace);
        QVERIFY(box->isChecked());
        QCOMPARE(h.owner->settings().passiveIP, std::string("192.168.001.0"));
        // This third backspace leaves an empty last part, which is not an address, so the change
        // is refused with a message and passive mode is switched off.
        QTest::keyClick(address, Qt::Key_Backspace);
        QCOMPARE(takeMessage(&h.window),
                 QString("The passive IP address 192.168.001. is not a valid IP address."));
        QVERIFY(!box->isChecked());
        QVERIFY(!h.owner->settings().passiveMode);
        QCOMPARE(std::get<std::string>(config::readSetting(h.owner->store(), PassiveIP)),
                 std::string("192.168.001.0"));

        auto* first = child<QSpinBox>(page, "firstPortSpin");
        auto* last = child<QSpinBox>(page, "lastPortSpin");
        // The range defaults to 1024 to 65535, and the last port cannot go above 65535.
        QCOMPARE(first->value(), 1024);
        QCOMPARE(last->value(), 65535);
        QCOMPARE(last->maximum(), 65535);
        first->setValue(40000);
        last->setValue(40009);
        QCOMPARE(h.owner->settings().passiveSmallPort, 1024);  // only Apply stores
        QTest::mouseClick(child<QPushButton>(page, "applyRangeButton"), Qt::LeftButton);
        QCOMPARE(h.owner->settings().passiveSmallPort, 40000);
        QCOMPARE(h.owner->settings().passiveBigPort, 40009);
    }

    // goOnline returns the port the server listens on before the change. Port 0 asks for any free
    // port, so after Apply the server must listen on a different port and still report itself
    // online.
    void portIsStoredAndApplyPortMovesTheListener() {
        GuiHarness h;
        const int before = h.goOnline();
        QWidget* page = h.window.page("serverSettingsPage");
        auto* port = child<QLineEdit>(page, "portField");
        port->clear();
        QTest::keyClicks(port, "0");  // any free port
        QCOMPARE(h.owner->settings().port, std::string("0"));
        QCOMPARE(child<QPushButton>(page, "applyPortButton")->toolTip(),
                 QString("Click to stop and start the server"));
        QTest::mouseClick(child<QPushButton>(page, "applyPortButton"), Qt::LeftButton);
        QVERIFY(h.owner->server().ListenPort() != before);
        QVERIFY(h.owner->lifecycle().status().online);
    }

    // IP access starts off, with the list, its actions and the mode radios all disabled. Turning
    // it on stores the flag, enables them, and begins in allow-all mode.
    void ipAccessListIsUsableOnlyWhileOn() {
        GuiHarness h;
        h.window.show();
        auto* page = static_cast<gui::IpAccessSettingsPage*>(h.window.page("ipAccessSettingsPage"));
        auto* enable = child<QCheckBox>(page, "enableIpAccessBox");
        auto* add = child<QAction>(page, "addAction");
        QVERIFY(!enable->isChecked());
        QVERIFY(!page->list()->isEnabled() && !add->isEnabled());
        QVERIFY(!child<QRadioButton>(page, "blockAllRadio")->isEnabled());
        enable->click();
        QVERIFY(stored(h, IpAccess));
        QVERIFY(page->list()->isEnabled() && add->isEnabled());
        QVERIFY(child<QRadioButton>(page, "allowAllRadio")->isChecked());

        // Add: the address must be valid.
        add->trigger();
        gui::IpAccessDialog* dialog = page->dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("IP Access"));
        // The last part, 256, is above 255, so the address is refused and the dialog stays open
        // with a message.
        dialog->ipField()->setText("10.0.0.256");
        dialog->okay();
        QCOMPARE(takeMessage(dialog), QString("10.0.0.256 is not a valid IP address"));
        dialog->ipField()->setText("10.0.0.5");
        dialog->commentField()->setText("<b>office</b>");
        dialog->okay();
        QVERIFY(!dialog->isVisible());
        // The new row is waited for for up to 2000 ms rather than checked at once after okay. In
        // allow-all mode the row is marked Block.
        QTRY_COMPARE_WITH_TIMEOUT(page->model().rowCount(), 1, 2000);
        QCOMPARE(page->model().data(page->model().index(0, 1)).toString(), QString("Block"));
        QCOMPARE(page->model().data(page->model().index(0, 2)).toString(),
                 QString("<b>office</b>"));
        // The comment is stored word for word, markup included, under the address in the block
        // section of the access file.
        QCOMPARE(platform::IniFile(h.owner->ipAccess().path()).readString("block", "10.0.0.5", ""),
                 std::string("<b>office</b>"));

        // Edit refuses an address another row has.
        add->trigger();
        page->dialog()->ipField()->setText("10.0.0.6");
        page->dialog()->okay();
        QTRY_COMPARE_WITH_TIMEOUT(page->model().rowCount(), 2, 2000);
        auto* edit = child<QAction>(page, "editAction");
        // Edit stays disabled until a row is current; row 1 holds 10.0.0.6.
        QVERIFY(!edit->isEnabled());
        page->list()->setCurrentIndex(page->model().index(1, 0));
        QVERIFY(edit->isEnabled());
        edit->trigger();
        QCOMPARE(page->dialog()->ipField()->text(), QString("10.0.0.6"));
        page->dialog()->ipField()->setText("10.0.0.5");
        page->dialog()->okay();
        // Changing the address to one that row 0 already has is refused; reject then closes the
        // dialog without storing.
        QCOMPARE(takeMessage(page->dialog()), QString("IP already exists"));
        page->dialog()->reject();

        // Remove, then the other mode shows its own (empty) list; turning off locks it again.
        child<QAction>(page, "removeAction")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(page->model().rowCount(), 1, 2000);
        // Block-all mode shows its own list, which is empty here, and stores the two mode flags as
        // opposites.
        child<QRadioButton>(page, "blockAllRadio")->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->model().rowCount(), 0, 2000);
        QVERIFY(stored(h, IpAccessBlock));
        QVERIFY(!stored(h, IpAccessAllow));
        // This click turns access off, which disables the list and Add again.
        enable->click();
        QVERIFY(!page->list()->isEnabled() && !add->isEnabled());
    }

    // Raw logging to the screen starts on. Clearing it updates both the store and the running raw
    // log's settings.
    void loggingControlsStoreTheirRows() {
        GuiHarness h;
        auto* page = static_cast<gui::LoggingSettingsPage*>(h.window.page("loggingSettingsPage"));
        auto* screen = child<QCheckBox>(page, "rawScreenBox");
        QVERIFY(screen->isChecked());
        screen->click();
        QVERIFY(!stored(h, RawLogScreen));
        QVERIFY(!h.owner->logs().raw().settings().toScreen);
        auto* name = child<QLineEdit>(page, "simpleFileNameField");
        QCOMPARE(name->text(), QString("Tarnby.log"));
        // The each-day radio stores simple log mode 1.
        child<QRadioButton>(page, "simpleEachDayRadio")->click();
        QCOMPARE(std::get<int32_t>(config::readSetting(h.owner->store(), SimpleLogMode)), 1);
        // Choosing a file splits its path: my.log goes to the name field and the folder to the
        // directory field, and the running simple log takes the new name.
        page->chooseLogFile(logging::ActivityLog::Kind::Simple,
                            QString::fromStdString(h.dir.file("elsewhere/my.log")));
        QCOMPARE(name->text(), QString("my.log"));
        QCOMPARE(child<QLineEdit>(page, "simpleDirectoryField")->text(),
                 QString::fromStdString(h.dir.file("elsewhere")));
        QCOMPARE(h.owner->logs().simple().settings().fileName, std::string("my.log"));
        // A stored mode other than 0 or 1 selects neither.
        h.owner->changeSetting(RawLogMode, int32_t{5});
        h.window.show();
        h.window.showPage("homePage");
        h.window.showPage("loggingSettingsPage");
        QVERIFY(!child<QRadioButton>(page, "rawOneFileRadio")->isChecked());
        QVERIFY(!child<QRadioButton>(page, "rawEachDayRadio")->isChecked());
    }

    // The list holds six events. Row 0 is On login, with its description in column 1.
    void notificationsFollowTheSelectedEvent() {
        GuiHarness h;
        h.window.show();
        auto* page = static_cast<gui::NotificationsSettingsPage*>(
            h.window.page("notificationsSettingsPage"));
        QAbstractItemModel* model = page->list()->model();
        QCOMPARE(model->rowCount(), 6);
        QCOMPARE(model->data(model->index(0, 0)).toString(), QString("On login"));
        QCOMPARE(model->data(model->index(0, 1)).toString(), QString("When a user logs in"));
        auto* popup = child<QCheckBox>(page, "popupBox");
        // The per-event controls stay disabled until an event is selected.
        QVERIFY(!popup->isEnabled());
        QVERIFY(!child<QPushButton>(page, "executeTestButton")->isEnabled());

        page->list()->setCurrentIndex(model->index(2, 0));  // On download
        QVERIFY(popup->isEnabled());
        popup->click();
        const std::string ini = h.owner->notifier().settings().path();
        // The pop-up choice is stored at once in the notifier's own INI file, keyed by the event
        // name with a -pop suffix.
        QVERIFY(platform::IniFile(ini).readBool("notify", "On download-pop", false));
        page->list()->setCurrentIndex(model->index(0, 0));
        // Each selection reloads the controls for its own event: On login shows the box unchecked,
        // and going back to On download shows it checked again.
        QVERIFY(!popup->isChecked());
        page->list()->setCurrentIndex(model->index(2, 0));
        QVERIFY(popup->isChecked());

        // Test: the test pop-up.
        QTest::mouseClick(child<QPushButton>(page, "popupTestButton"), Qt::LeftButton);
        QCOMPARE(h.window.popUps().windows().size(), 1);
        QCOMPARE(h.window.popUps().windows()[0]->title(), QString("This is a test"));

        // "Configure what to execute": a program that does not exist is refused.
        QTest::mouseClick(child<QPushButton>(page, "executeConfigButton"), Qt::LeftButton);
        gui::ExecuteDialog* dialog = page->executeDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("Configure what to execute"));
        dialog->programField()->setText("/no/such/program");
        dialog->ok();
        // The refused program is not written, and the dialog stays open for another try.
        QCOMPARE(takeMessage(dialog), QString("File /no/such/program doesn't exist."));
        QVERIFY(platform::IniFile(ini).readString("notify", "On download-run", "").empty());
        // The dialog must be exposed so that the item rectangles used below match where the mouse
        // actually clicks.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QListWidget* entries = dialog->parameterList();
        // Double-clicking rows 0 and 2 adds each one's placeholder to the parameters with a
        // leading space, giving " %user% %file%".
        for (int row : {0, 2}) {
            const QPoint at = entries->visualItemRect(entries->item(row)).center();
            QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(entries->viewport(), Qt::LeftButton, {}, at);
        }
        QCOMPARE(dialog->parametersField()->text(), QString(" %user% %file%"));
        dialog->programField()->setText("/bin/true");
        dialog->ok();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(platform::IniFile(ini).readString("notify", "On download-run", ""),
                 std::string("/bin/true"));
        // INI values keep no leading blank.
        QCOMPARE(platform::IniFile(ini).readString("notify", "On download-run_param", ""),
                 std::string("%user% %file%"));

        // "Config" of the pop-up: the "Popups" dialog, stored when accepted.
        QTest::mouseClick(child<QPushButton>(page, "popupConfigButton"), Qt::LeftButton);
        // The seconds field is text, and on okay it is stored as the number 3 in the owner's
        // pop-up settings.
        gui::PopupsDialog* popups = page->popupsDialog();
        QVERIFY(popups && popups->isVisible());
        popups->seconds()->setText("3");
        popups->okay();
        QCOMPARE(h.owner->settings().popup.seconds, 3);
    }
};

// Creates the application and runs each private slot as a test; a slot ending in _data supplies
// the rows for the slot of the same name.
QTEST_MAIN(SettingsPagesTest)
#include "settings_test.moc"
