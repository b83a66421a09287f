// The pages "Accounts", "Groups" and "Administrators" and their dialogs on the real owner: the
// rights boxes against the permission string, the editor's Save and its refusals, each dialog's
// messages, and an account made in the editor logging in with a real client.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "GuiHarness.h"
#include "accounts/AccountFiles.h"
#include "gui/pages/AccountsPage.h"
#include "gui/pages/AdministratorsPage.h"
#include "gui/pages/GroupsPage.h"
#include "gui/pages/PasswordDialog.h"
#include "gui/pages/PermissionBoxes.h"
#include "platform/DrivePath.h"
#include "platform/IniFile.h"

using guitest::GuiHarness;

namespace {

// The refusal box shown over `over`, its text; empty when none is open. Closes it.
QString takeRefusal(QWidget* over) {
    // Pending events are handled first, so a box opened by the preceding call is present as a
    // child.
    QCoreApplication::processEvents();
    // The lookup is by object name, so only boxes named "messageBox" are found.
    auto* box = over->findChild<QMessageBox*>("messageBox");
    if (!box)
        return {};
    const QString text = box->text();
    // The box is deleted here rather than answered, so the next call over the same widget finds no
    // leftover box.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    delete box;
    return text;
}

// Answers the next modal question with this button, noting its text.
void answerNextQuestion(QMessageBox::StandardButton answer, QString* asked) {
    // A zero-delay timer fires inside the next event loop to run, which is the modal loop started
    // by the call that asks. So this must be called before that call. If the active modal widget
    // is not a QMessageBox at that moment, nothing is answered and asked keeps its old text.
    QTimer::singleShot(0, [answer, asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *asked = box->text();
        box->button(answer)->click();
    });
}

std::string stored(GuiHarness& h, const std::string& account, const std::string& key) {
    return platform::IniFile(h.dir.file("users.dat")).readString(account, key, "<none>");
}

gui::AccountsPage* accountsPage(GuiHarness& h) {
    return static_cast<gui::AccountsPage*>(h.window.page("accountsPage"));
}

}  // namespace

class AccountsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The boxes run alone, outside any harness. Each click must emit the whole string and keep the
    // two "All" boxes in step with it.
    void rightsBoxesFollowTheString() {
        gui::PermissionBoxes boxes({});
        QStringList emitted;
        connect(&boxes, &gui::PermissionBoxes::changed,
                [&](const QString& perm) { emitted << perm; });
        // set is given lower-case letters, yet every emitted string below is upper case. All/Read
        // stays off because Delete is missing.
        boxes.set("rw-a-l--");
        QVERIFY(emitted.isEmpty());  // showing is not changing
        QVERIFY(!boxes.allRead()->isChecked());
        struct Step {
            QCheckBox* box;
            const char* perm;
            bool allRead, allList;
        };
        // Each step clicks one box and gives the expected string and the "All" states afterwards.
        // Example: from rw-a-l--, clicking Delete (box 2) makes R, W, D and A all set, so All/Read
        // turns on and the string reads RWDA-L--.
        const Step steps[] = {
            {boxes.box(2), "RWDA-L--", true, false},      // Delete completes All/Read
            {boxes.allRead(), "R----L--", false, false},  // unchecked: Read alone
            {boxes.allList(), "R---MLSK", false, true},
            {boxes.box(6), "R---ML-K", false, false},  // Sub dirs off: All/List off
            {boxes.allList(), "R---MLSK", false, true},
            {boxes.allList(), "R----L--", false, false},  // unchecked: List alone
            {boxes.allRead(), "RWDA-L--", true, false},
        };
        for (const Step& s : steps) {
            // The click lands 5 pixels in from the left edge, at half the box's height.
            QTest::mouseClick(s.box, Qt::LeftButton, {}, QPoint(5, s.box->height() / 2));
            QCOMPARE(emitted.last(), QString(s.perm));
            QCOMPARE(QString::fromStdString(boxes.permission()), QString(s.perm));
            QCOMPARE(boxes.allRead()->isChecked(), s.allRead);
            QCOMPARE(boxes.allList()->isChecked(), s.allList);
        }
    }

    // Home rights boxes are stored the moment they change, while the other fields wait for Save.
    void editorWritesRightsAtOnceAndSavesTheRest() {
        GuiHarness h;
        h.addAccount("carol", "pw1");
        h.window.show();
        gui::AccountsPage* page = accountsPage(h);
        QTRY_VERIFY_WITH_TIMEOUT(page->model().rowOfKey("carol") >= 0, 2000);
        page->selectAccount("carol");
        page->editUser();
        QVERIFY(page->editing());
        gui::AccountEditor* editor = page->editor();
        QCOMPARE(editor->tabs()->count(), 9);
        // The label shows the full rights that addAccount gave.
        QCOMPARE(editor->homePermLabel()->text(), QString("RWDAMLSK"));

        // A home box is written at once, Save or not.
        editor->homeBoxes()->allRead()->click();
        QCOMPARE(stored(h, "carol", "homedirperm"), std::string("R---MLSK"));
        QCOMPARE(editor->homePermLabel()->text(), QString("R---MLSK"));

        // A refused Save keeps the editor open with the owner's edits, on the field.
        editor->realNameField()->setText("Carol C");
        editor->quotaMaxField()->setText("3000000000");
        QVERIFY(!editor->save());
        QCOMPARE(takeRefusal(editor), QString("3000000000 isn't a valid number"));
        QVERIFY(page->editing());
        // The tab holding the refused field, index 7, is brought to the front.
        QCOMPARE(editor->tabs()->currentIndex(), 7);
        QCOMPARE(editor->realNameField()->text(), QString("Carol C"));
        // Nothing from the refused Save reached the file.
        QCOMPARE(stored(h, "carol", "realname"), std::string(""));

        editor->quotaMaxField()->setText("1000");
        editor->whoBox()->setChecked(true);
        editor->freeList()->addItem("readme.txt");
        // The rename happens in the same Save: every value lands under the new section, the rights
        // written earlier carry over, and the old section is gone, as its password shows.
        editor->nameField()->setText("caroline");
        QVERIFY(editor->save());
        QVERIFY(!page->editing());
        QCOMPARE(stored(h, "caroline", "realname"), std::string("Carol C"));
        // Keys keep their stored spelling; the free list is written from index 0 as free0.
        QCOMPARE(stored(h, "caroline", "Quota_max"), std::string("1000"));
        QCOMPARE(stored(h, "caroline", "WHO"), std::string("1"));
        QCOMPARE(stored(h, "caroline", "free0"), std::string("readme.txt"));
        QCOMPARE(stored(h, "caroline", "homedirperm"), std::string("R---MLSK"));
        QCOMPARE(stored(h, "carol", "password"), std::string("<none>"));
        // The page's model catches up only after a delay, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(page->model().rowOfKey("caroline") >= 0, 2000);

        // Delete: at once, "User deleted".
        page->selectAccount("caroline");
        page->deleteUser();
        // Delete asks nothing; its notice is taken through the same helper as a refusal.
        QCOMPARE(takeRefusal(page), QString("User deleted"));
        // carol, renamed to caroline, was the only account, so none remain.
        QCOMPARE(h.owner->accounts().size(), 0u);
    }

    void newUserDialogAndWizardMessages() {
        GuiHarness h;
        h.addAccount("carol", "pw1");
        h.window.show();
        gui::AccountsPage* page = accountsPage(h);

        page->newUser();
        gui::NewUserDialog* dialog = page->newUserDialog();
        QVERIFY(dialog);
        // The dialog starts with no group chosen.
        QCOMPARE(dialog->groupChoice()->currentText(), QString(""));
        dialog->save();
        // Refusals come one at a time, the name first and then the home directory.
        QCOMPARE(takeRefusal(dialog), QString("Username can't be blank"));
        dialog->nameField()->setText("dave");
        dialog->save();
        QCOMPARE(takeRefusal(dialog), QString("Home directory can't be blank"));
        const std::string home = h.dir.file("davehome");
        dialog->homeField()->setText(QString::fromStdString(home));
        QString asked;
        answerNextQuestion(QMessageBox::No, &asked);
        dialog->save();
        // The question shows the home in drive form with a trailing backslash. Answering No keeps
        // the dialog open and creates nothing.
        QCOMPARE(asked, QString::fromStdString("Home directory: " + platform::driveFromPosix(home) +
                                               "\\ doesn't exist would you like to create it? "
                                               "(If no please choose a new directory)"));
        QVERIFY(dialog->isVisible());
        QVERIFY(!std::filesystem::exists(home));
        // This is armed before the Save it answers; Yes creates the directory and the account.
        answerNextQuestion(QMessageBox::Yes, &asked);
        dialog->passwordField()->setText("pw");
        dialog->save();
        QVERIFY(std::filesystem::is_directory(home));
        QTRY_VERIFY_WITH_TIMEOUT(h.owner->accounts().find("dave"), 2000);
        // The dialog stores icon 3 for a new account.
        QCOMPARE(stored(h, "dave", "icon"), std::string("3"));

        page->openWizard();
        gui::WizardDialog* w = page->wizard();
        QCOMPARE(w->heading()->text(), QString("Account name (1/5)"));
        QVERIFY(!w->backButton()->isEnabled());
        w->next();
        QCOMPARE(takeRefusal(w), QString("Username can't be blank"));
        // "CAROL" passes the first page and is refused only on Finish as a duplicate of carol, so
        // names are compared without regard to case there.
        w->nameField()->setText("CAROL");
        w->next();
        QCOMPARE(w->heading()->text(), QString("Account password (2/5)"));
        QVERIFY(w->backButton()->isEnabled());
        // An empty password does not stop the wizard.
        w->next();
        w->homeField()->setText(QString::fromStdString(h.dir.file("nowhere")));
        w->next();
        QCOMPARE(takeRefusal(w), QString("Directory doesn't exist"));
        // page() counts from zero; a missing directory keeps the wizard on the home page.
        QCOMPARE(w->page(), 2);
        w->homeField()->setText(QString::fromStdString(home));
        w->next();
        QCOMPARE(w->heading()->text(), QString("Account home directory permissions (4/5)"));
        // These two boxes end up as R---ML-- in users.dat.
        w->downloadBox()->setChecked(true);
        w->makeDirBox()->setChecked(true);
        w->next();
        // The last page relabels Next as Finish, and Back restores it.
        QCOMPARE(w->nextButton()->text(), QString("Finish"));
        w->back();
        QCOMPARE(w->nextButton()->text(), QString("Next >"));
        w->next();
        // The first Next returns to the last page and the second one finishes.
        w->next();
        QCOMPARE(takeRefusal(w),
                 QString("User already exists please choose a different account name"));
        w->nameField()->setText("erin");
        // After the refusal the wizard stays on the last page, so one Next finishes with the new
        // name.
        w->next();
        QCOMPARE(stored(h, "erin", "homedirperm"), std::string("R---ML--"));
        QVERIFY(!w->isVisible());
    }

    void passwordDialogDrawsFromTheChosenSets() {
        gui::PasswordDialog d;
        // The length starts at 6, and generating with no character set chosen gives an empty
        // password.
        QCOMPARE(d.lengthField()->value(), 6);
        d.generate();
        QCOMPARE(d.password(), QString());  // no set chosen
        d.digitsBox()->setChecked(true);
        d.lengthField()->setValue(25);
        d.generate();
        QCOMPARE(d.password().size(), 25);
        for (const QChar c : d.password())
            QVERIFY(c.isDigit());
        d.passwordField()->setText("a b&");
        // Space, colon and ampersand are percent-encoded as %20, %3A and %26 in both subject and
        // body.
        QCOMPARE(d.mailLink(), QString("mailto:?subject=FTP%20password%20change&Body=Your%20FTP%"
                                       "20password%20has%20been%20changed%20to%3A%20a%20b%26"));
    }

    void groupsAndAdministrators() {
        GuiHarness h;
        h.addAccount("carol", "pw1");
        h.window.show();
        auto* groups = static_cast<gui::GroupsPage*>(h.window.page("groupsPage"));
        QString answer = "None";
        // The name prompt is replaced by this function, so no input dialog opens.
        groups->askName = [&]() -> std::optional<QString> { return answer; };
        groups->newGroup();
        // The answer "None" is dropped without a box and without making a group.
        QCOMPARE(takeRefusal(groups), QString());
        QCOMPARE(h.owner->groups().size(), 0u);
        answer = "staff";
        groups->newGroup();
        answer = "crew";
        groups->newGroup();
        answer = "STAFF";
        groups->newGroup();
        // "STAFF" counts as a duplicate of "staff".
        QCOMPARE(takeRefusal(groups), QString("Group name already exists"));
        // Both the file and the owner's loaded account are set, so the two agree on carol's group.
        h.owner->users().updateAccount(
            "carol", [](platform::IniFile& u) { return u.writeString("carol", "group", "staff"); });
        h.owner->accounts().find("carol")->group = "staff";

        QTRY_VERIFY_WITH_TIMEOUT(groups->model().rowOfKey("staff") >= 0, 2000);
        groups->selectGroup("staff");
        groups->editGroup();
        QVERIFY(groups->editing());
        // The directory chooser is replaced to return the data directory without a dialog. add
        // writes perm0 as R------- at once.
        groups->entries()->chooseDirectory = [&](const QString&) {
            return QString::fromStdString(h.dir.path());
        };
        groups->entries()->add();
        QCOMPARE(platform::IniFile(h.dir.file("groups.dat")).readString("staff", "perm0", ""),
                 std::string("R-------"));
        groups->nameField()->setText("crew");
        QVERIFY(!groups->saveGroup());
        // A rename onto an existing group gets its own wording, not the new-group one.
        QCOMPARE(takeRefusal(groups), QString("That group already exists"));
        groups->nameField()->setText("team");
        QVERIFY(groups->saveGroup());
        // Renaming the group rewrites the group key of each of its members.
        QCOMPARE(stored(h, "carol", "group"), std::string("team"));

        auto* admins = static_cast<gui::AdministratorsPage*>(h.window.page("administratorsPage"));
        admins->newAdmin();
        gui::AdminDialog* d = admins->dialog();
        d->okay();
        // As with accounts, a blank name is refused first and then a blank password.
        QCOMPARE(takeRefusal(d), QString("Admin name can't be blank"));
        d->nameField()->setText("root");
        d->okay();
        QCOMPARE(takeRefusal(d), QString("Password can't be blank"));
        d->passwordField()->setText("s3");
        d->ircBox()->setChecked(true);
        d->okay();
        // A checked IRC box is stored as "1".
        QCOMPARE(platform::IniFile(h.dir.file("admins.dat")).readString("root", "irc", ""),
                 std::string("1"));
        admins->newAdmin();
        admins->dialog()->nameField()->setText("Root");
        admins->dialog()->passwordField()->setText("x");
        admins->dialog()->okay();
        // "Root" is refused as a duplicate of "root".
        QCOMPARE(takeRefusal(admins->dialog()), QString("Admin already exists"));
    }

    // An account made in the editor logs in with a real client, with the rights its boxes gave.
    void anAccountFromTheEditorLogsIn() {
        GuiHarness h;
        // The server listens before the window shows; the port is whatever the system assigned.
        const int port = h.goOnline();
        h.window.show();
        h.dir.write("share/hello.txt", "hello\n");
        h.dir.write("share/keep.txt", "keep\n");
        gui::AccountsPage* page = accountsPage(h);
        page->newUser();
        gui::NewUserDialog* dialog = page->newUserDialog();
        dialog->nameField()->setText("frank");
        dialog->passwordField()->setText("pw9");
        dialog->homeField()->setText(QString::fromStdString(h.dir.file("share")));
        dialog->save();
        QTRY_VERIFY_WITH_TIMEOUT(page->model().rowOfKey("frank") >= 0, 2000);
        page->selectAccount("frank");
        page->editUser();
        // Without stored rights the editor shows the window's default, Read alone.
        gui::PermissionBoxes* boxes = page->editor()->homeBoxes();
        // With no stored rights the editor shows Read alone.
        QVERIFY(boxes->box(0)->isChecked());
        boxes->box(4)->click();  // Make
        boxes->box(5)->click();  // List
        boxes->box(6)->click();  // Sub dirs: the rights reach the files inside
        QVERIFY(page->editor()->save());
        // R together with the three clicked boxes gives R---MLS-.
        QCOMPARE(stored(h, "frank", "homedirperm"), std::string("R---MLS-"));

        const QString local = QString::fromStdString(h.dir.file("got.txt"));
        auto get =
            h.startClient({"get", QString::number(port), "frank", "pw9", "hello.txt", local});
        // Waiting with QTRY runs Qt's loop, so the server keeps serving the client process.
        QTRY_VERIFY_WITH_TIMEOUT(get->state() == QProcess::NotRunning, 20000);
        QCOMPARE(QString::fromStdString(h.dir.read("got.txt")), QString("hello\n"));

        auto watch = h.startClient({"watch", QString::number(port), "frank", "pw9"});
        // Reads one reply line. After 20 seconds with nothing it returns "(nothing)", so a missing
        // reply fails the check that follows instead of hanging.
        auto line = [&] {
            if (!QTest::qWaitFor([&] { return watch->canReadLine(); }, 20000))
                return QString("(nothing)");
            return QString::fromUtf8(watch->readLine()).trimmed();
        };
        // 230 means logged in and 257 means the directory was made. 550 on DELE means the refusal
        // came from the missing D right.
        QVERIFY(line().startsWith("230"));
        watch->write("MKD made\n");
        QVERIFY(line().startsWith("257"));
        watch->write("DELE keep.txt\n");
        QVERIFY(line().startsWith("550"));
        // Closing the client's input ends the watch session.
        watch->closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(watch->state() == QProcess::NotRunning, 20000);
        QVERIFY(std::filesystem::is_directory(h.dir.file("share/made")));
        QVERIFY(std::filesystem::exists(h.dir.file("share/keep.txt")));
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(AccountsTest)
#include "accounts_test.moc"
