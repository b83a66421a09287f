// The window's toolbar customisation (chosen, ordered, stored, restored), printing a log view
// to a PDF file, and the "Text Advertising" page with the services row it keeps.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "GuiHarness.h"
#include "gui/CustomizeToolbarDialog.h"
#include "gui/ToolbarButtons.h"
#include "gui/pages/LogsPage.h"
#include "gui/pages/TextAdvertisingSettingsPage.h"
#include "publish/TextAdvert.h"

using guitest::GuiHarness;

namespace {

// Looks up a named child of the given type. If it is missing, qFatal stops the whole test run, so
// later lines never use a null pointer for a renamed or absent widget.
template <typename T>
T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Returns the text of the message box that the code under test opened over the given widget, or an
// empty string if there is none. Pending events are processed first so a box posted through the
// event loop already exists. The box is then deleted, so the next call only finds a newer one.
QString takeMessage(QWidget* over) {
    QCoreApplication::processEvents();
    auto* box = over->findChild<QMessageBox*>("messageBox");
    if (!box)
        return {};
    const QString text = box->text();
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    delete box;
    return text;
}

// Collects the text of every row of a list widget in order, so whole lists can be compared with
// one QCOMPARE.
QStringList texts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

}  // namespace

class ShellExtrasTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toolbarButtonsAreChosenOrderedAndStored() {
        {
            GuiHarness h;
            // A fresh harness starts with only the toggle button, and the toolbar holds exactly
            // the window's toggle action.
            QCOMPARE(h.window.toolbarButtons(), QStringList{gui::kToggleButton});
            QCOMPARE(h.window.toolbar()->actions(), QList<QAction*>{h.window.toggleAction()});

            auto* dialog = static_cast<gui::CustomizeToolbarDialog*>(h.window.customizeToolbar());
            QCOMPARE(texts(dialog->onToolbar()), QStringList{"Start/stop server"});
            // Remove is expected to be disabled here, while no row of the right-hand list has been
            // selected yet.
            QVERIFY(!child<QPushButton>(dialog, "removeButton")->isEnabled());
            // Logs after the toggle, then Copy server info after the toggle, then the toggle
            // moved last.
            dialog->available()->setCurrentRow(texts(dialog->available()).indexOf("Logs"));
            // The selected row on the right decides where add() puts the new button: after that
            // row, as the comment above describes.
            dialog->onToolbar()->setCurrentRow(0);
            dialog->add();
            // Logs has already left the available list, so row 0 there is now the Copy server info
            // entry.
            dialog->available()->setCurrentRow(0);  // Copy server info to clipboard
            dialog->onToolbar()->setCurrentRow(0);
            dialog->add();
            dialog->onToolbar()->setCurrentRow(0);
            // Trace: the right-hand list is [toggle, Copy, Logs] with the toggle selected. One
            // move(1) gives [Copy, toggle, Logs] and the next gives [Copy, Logs, toggle], after
            // which Down is disabled.
            dialog->move(1);
            dialog->move(1);
            QVERIFY(!child<QPushButton>(dialog, "downButton")->isEnabled());
            dialog->move(1);  // already last: nothing moves
            QCOMPARE(dialog->chosen(),
                     (QStringList{gui::kCopyInfoButton, "logsPage", gui::kToggleButton}));
            // Removing puts a button back in its place on the left.
            dialog->onToolbar()->setCurrentRow(0);
            // Row 0 is Copy server info. Removing it sends it back to the available list, where
            // the next line expects it first.
            dialog->remove();
            QCOMPARE(texts(dialog->available()).first(), QString("Copy server info to clipboard"));
            // Only OK applies the dialog's list to the window. Page buttons are stored by the
            // page's object name, here "logsPage".
            child<QPushButton>(dialog, "okayButton")->click();
            QCOMPARE(h.window.toolbarButtons(), (QStringList{"logsPage", gui::kToggleButton}));
            QCOMPARE(h.window.toolbar()->actions().size(), 2);

            // A page's toolbar action switches the pages stack to that page.
            h.window.toolbar()->actions().first()->trigger();  // goes to the page
            QCOMPARE(h.window.findChild<QStackedWidget*>("pages")->currentWidget(),
                     h.window.page("logsPage"));

            // Cancel keeps the toolbar as it is; Reset offers the toggle alone.
            dialog = static_cast<gui::CustomizeToolbarDialog*>(h.window.customizeToolbar());
            // reset() changes only the dialog's own list, and reject() discards it. Both the
            // window and the stored setting keep the earlier choice, saved comma-joined as
            // "logsPage,toggle".
            dialog->reset();
            QCOMPARE(dialog->chosen(), QStringList{gui::kToggleButton});
            dialog->reject();
            QCOMPARE(h.window.toolbarButtons(), (QStringList{"logsPage", gui::kToggleButton}));
            QCOMPARE(std::get<std::string>(h.owner->setting(config::setting::ToolbarButtons)),
                     std::string("logsPage,toggle"));
        }
    }

    void toolbarLayoutIsRestoredAtStart() {
        GuiHarness h;
        // Detaching first lets the setting change before attach() reads it back, as happens at
        // program start.
        h.window.detach();
        h.owner->changeSetting(config::setting::ToolbarButtons,
                               std::string("statusPage,unknown,statusPage,toggle"));
        h.window.attach(*h.owner);
        // Trace: "statusPage,unknown,statusPage,toggle" comes back as [statusPage, toggle]. The
        // unknown id is dropped, and the repeated statusPage appears only once.
        QCOMPARE(h.window.toolbarButtons(), (QStringList{"statusPage", gui::kToggleButton}));
        // An empty setting gives an empty toolbar rather than falling back to the toggle alone.
        h.owner->changeSetting(config::setting::ToolbarButtons, std::string(""));
        h.window.detach();
        h.window.attach(*h.owner);
        QVERIFY(h.window.toolbarButtons().isEmpty());
        // The toggle still works from the tray and the menu without its button.
        QVERIFY(h.window.toggleAction()->isEnabled());
    }

    void logViewPrintsPlainTextToAPdf() {
        GuiHarness h;
        auto* page = static_cast<gui::LogsPage*>(h.window.page("logsPage"));
        using Kind = logging::ActivityLog::Kind;
        // Tags, an entity and a right-to-left override control character (U+202E) check that the
        // printed text keeps what was logged literally.
        const QString markup = "<b>bold</b> <a href='x'>link</a> &amp; \u202Eevil";
        page->logLine(Kind::Simple, markup.toStdString());
        for (int i = 0; i < 200; ++i)
            page->logLine(Kind::Simple, "line " + std::to_string(i));
        // The view is flushed before the print document is built from it, so all 201 logged lines
        // are present.
        page->view(Kind::Simple)->flush();

        const auto document = page->printDocument(Kind::Simple);
        // The prefix check ends before the U+202E character, so it holds whatever the document
        // does with that control.
        QVERIFY(document->toPlainText().startsWith("<b>bold</b> <a href='x'>link</a> &amp; "));
        QVERIFY(!document->toHtml().contains("<b>bold</b>"));  // shown as typed, not as markup

        const std::string pdf = h.dir.file("log.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        page->printTo(Kind::Simple, printer);
        std::ifstream in(pdf, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A real PDF is expected to be over 1000 bytes and to begin with "%PDF-". rfind with
        // position 0 only tests that prefix.
        QVERIFY(bytes.size() > 1000);
        QVERIFY(bytes.rfind("%PDF-", 0) == 0);
        // 201 lines do not fit one page.
        size_t pages = 0;
        // Counts page objects by their "/Type /Page\n" text. The trailing newline keeps "/Type
        // /Pages" from matching, and ++at resumes the search past each hit.
        for (size_t at = 0; (at = bytes.find("/Type /Page\n", at)) != std::string::npos; ++at)
            ++pages;
        // On failure, QVERIFY2 reports how many pages were found.
        QVERIFY2(pages >= 2, std::to_string(pages).c_str());
    }

    void textAdvertisingPage() {
        GuiHarness h;
        h.window.show();
        auto* page = static_cast<gui::TextAdvertisingSettingsPage*>(
            h.window.page("textAdvertisingSettingsPage"));
        auto* box = child<QCheckBox>(page, "enableTextAdBox");
        auto* file = child<QLineEdit>(page, "textAdFile");
        QCOMPARE(child<QPushButton>(page, "chooseTextAdFileButton")->toolTip(),
                 QString("Choose a text advertising file"));
        QCOMPARE(child<QPushButton>(page, "previewTextAdButton")->toolTip(),
                 QString("See what the text file will look like"));
        QCOMPARE(child<QPlainTextEdit>(page, "textAdTemplate")->toPlainText(),
                 QString("%status%\n%usersonline%\n%maxusers%\n%tnbyuptime%"));
        // The page lists eight template variables.
        QCOMPARE(child<QTreeView>(page, "textAdVariables")->model()->rowCount(), 8);

        // With the file field still empty, enabling is refused with a message and the box stays
        // unchecked.
        box->click();  // no file yet
        QCOMPARE(takeMessage(&h.window), QString("Text advertising file can't be blank."));
        QVERIFY(!box->isChecked());

        // Writing ads/.keep creates the ads folder that the chosen file goes into.
        h.dir.write("ads/.keep", "");
        // A name given without an extension gets ".txt" added: ads/ad becomes ads/ad.txt in the
        // field.
        page->fileChosen(QString::fromStdString(h.dir.file("ads/ad")));
        QCOMPARE(file->text(), QString::fromStdString(h.dir.file("ads/ad.txt")));
        box->click();
        QVERIFY(box->isChecked());
        QVERIFY(h.owner->services().isOn(app::Service::TextAdvertise));
        // Waits one refresh period plus 50 ms so the batched refresh reaches the Status page. Row
        // 2, column 1 of its services list is the Text Advertise state.
        QTest::qWait(gui::MainWindow::kRefreshMs + 50);
        QAbstractItemModel* services =
            child<QTreeView>(h.window.page("statusPage"), "servicesList")->model();
        QCOMPARE(services->data(services->index(2, 1)).toString(), QString("On"));

        // A double-click appends the variable right after the last character.
        page->appendVariable(1);
        QCOMPARE(h.owner->settings().textAdTemplate.back(), std::string("%tnbyuptime%%port%"));
        child<QPushButton>(page, "previewTextAdButton")->click();
        // Two variables run together make one plain word, copied with its spaces.
        const QString written = "offline\r\n0\r\nunlimited\r\n %tnbyuptime%%port% \r\n\r\n";
        QCOMPARE(takeMessage(&h.window), QString("offline\n0\nunlimited\n %tnbyuptime%%port% \n"));

        // tick() makes the advertiser write the file now, instead of waiting for its next run.
        h.owner->textAdvertising().tick();
        QCOMPARE(QString::fromStdString(h.dir.read("ads/ad.txt")), written);

        // Clicking the checked box again turns the TextAdvertise service off.
        box->click();
        QVERIFY(!h.owner->services().isOn(app::Service::TextAdvertise));

        // The Samurize script: the data folder itself writes nothing; a folder with "scripts"
        // gets the script, one without shows the failure.
        page->samurizeFolderChosen(QString::fromStdString(h.dir.path()));
        // For the data folder itself, no message box is expected at all.
        QCOMPARE(takeMessage(&h.window), QString());
        h.dir.write("samurize/scripts/.keep", "");
        page->samurizeFolderChosen(QString::fromStdString(h.dir.file("samurize")));
        QCOMPARE(takeMessage(&h.window),
                 "Script installed to: " +
                     QString::fromStdString(h.dir.file("samurize/scripts/TNBY.vbs")));
        // The ads folder has no scripts subfolder, so this call fails, and the failure message
        // still names the scripts/TNBY.vbs path.
        page->samurizeFolderChosen(QString::fromStdString(h.dir.file("ads")));
        QVERIFY(takeMessage(&h.window).contains("scripts/TNBY.vbs"));
    }
};

QTEST_MAIN(ShellExtrasTest)
#include "shell_extras_test.moc"
