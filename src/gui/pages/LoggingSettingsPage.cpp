/*
 * Builds one group of logging controls for the simple log and one for the raw log, each tied
 * through Ids to that log's five setting ids, and keeps them in step with the owner's settings.
 * The check boxes and line edits reload themselves when load() calls them. The two mode radio
 * buttons write mode 0 or 1 through owner().changeSetting when clicked, and loadMode reads the
 * mode back. The file and directory choosers change the settings and then call load() so the
 * fields show what was stored, and showEvent reloads everything each time the page appears.
 */
#include "gui/pages/LoggingSettingsPage.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Owner.h"

namespace gui {

using Kind = logging::ActivityLog::Kind;
using namespace config::setting;

namespace {

// The five setting ids of one log, so the same code in makeGroup, chooseLogFile and loadMode
// serves both logs.
struct Ids {
    Id screen, file, fileName, directory, mode;
};

// Any kind other than Simple gets the raw log's ids.
Ids idsOf(Kind log) {
    if (log == Kind::Simple)
        return {SimpleLogScreen, SimpleLogFile, SimpleLogFileName, SimpleLogDir, SimpleLogMode};
    return {RawLogScreen, RawLogFile, RawLogFileName, RawLogDir, RawLogMode};
}

// The name set here is only a suffix: makeGroup later puts the log's prefix in front of it.
QPushButton* button(const char* objectName, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    return b;
}

}  // namespace

// Both groups are built before load(), so every control exists when the settings are first read.
LoggingSettingsPage::LoggingSettingsPage(Shell& shell, QWidget* parent) : Page(shell, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeGroup(Kind::Simple));
    layout->addWidget(makeGroup(Kind::Raw));
    layout->addStretch();
    load();
}

LoggingSettingsPage::Group& LoggingSettingsPage::group(Kind log) {
    return log == Kind::Simple ? simple_ : raw_;
}

QWidget* LoggingSettingsPage::makeGroup(Kind log) {
    const Ids ids = idsOf(log);
    // Prefix plus suffix gives names that differ per log, e.g. "simple" + "ScreenBox" gives
    // "simpleScreenBox", so the two groups' controls can be told apart by object name.
    const QString prefix = log == Kind::Simple ? "simple" : "raw";
    const auto named = [&prefix](QWidget* w, const char* name) {
        w->setObjectName(prefix + name);
        return w;
    };
    // g refers to simple_ or raw_, so the pointers stored here are the ones load() and loadMode
    // later use.
    Group& g = group(log);
    g.screen = new SettingCheckBox(owner(), ids.screen, "Log to screen");
    g.file = new SettingCheckBox(owner(), ids.file, "Log to file");
    g.fileName = new SettingLineEdit(owner(), ids.fileName);
    g.directory = new SettingLineEdit(owner(), ids.directory);
    // These are plain radio buttons, not setting controls, so loadMode sets them and the clicked
    // handlers below store them.
    g.oneFile = new QRadioButton("Log in one file");
    g.eachDay = new QRadioButton("New file each day");
    named(g.screen, "ScreenBox");
    named(g.file, "FileBox");
    named(g.fileName, "FileNameField");
    named(g.directory, "DirectoryField");
    named(g.oneFile, "OneFileRadio");
    named(g.eachDay, "EachDayRadio");
    // clicked fires only on a user action, not on setChecked, so loadMode setting the buttons
    // never writes the mode back.
    connect(g.oneFile, &QRadioButton::clicked, this,
            [this, ids] { owner().changeSetting(ids.mode, int32_t{0}); });
    connect(g.eachDay, &QRadioButton::clicked, this,
            [this, ids] { owner().changeSetting(ids.mode, int32_t{1}); });

    auto* open = button("OpenLogButton", "Open log");
    auto* openDirectory = button("OpenLogDirectoryButton", "Open log directory");
    auto* chooseDirectory = button("ChooseLogDirectoryButton", "Choose log directory");
    auto* chooseFile = button("ChooseLogFileButton", "Choose log file");
    // Opens the file the log object reports as current, not a path built from the fields.
    connect(open, &QPushButton::clicked, this, [this, log] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(filePath(log))));
    });
    connect(openDirectory, &QPushButton::clicked, this, [this, log] {
        // Opens the directory as shown in the field.
        QDesktopServices::openUrl(QUrl::fromLocalFile(group(log).directory->text()));
    });
    connect(chooseDirectory, &QPushButton::clicked, this, [this, log] {
        // The dialog starts at the field's directory; an empty result means the user cancelled and
        // nothing changes.
        const QString chosen = QFileDialog::getExistingDirectory(this, "Choose log directory",
                                                                 group(log).directory->text());
        if (!chosen.isEmpty())
            chooseLogDirectory(log, chosen);
    });
    connect(chooseFile, &QPushButton::clicked, this, [this, log] {
        // A save dialog lets a file that does not exist yet be named; DontConfirmOverwrite means
        // picking an existing file asks no overwrite question.
        const QString chosen = QFileDialog::getSaveFileName(
            this, "Choose log file", QString::fromStdString(filePath(log)),
            "Text Documents (*.txt)", nullptr, QFileDialog::DontConfirmOverwrite);
        if (!chosen.isEmpty())
            chooseLogFile(log, chosen);
    });

    auto* box = new QGroupBox(log == Kind::Simple ? "Simple log" : "Raw FTP log");
    auto* form = new QFormLayout(box);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(g.screen);
    boxes->addWidget(g.file);
    boxes->addStretch();
    form->addRow(boxes);
    form->addRow("File name", g.fileName);
    form->addRow("Directory", g.directory);
    auto* modes = new QHBoxLayout;
    modes->addWidget(g.oneFile);
    modes->addWidget(g.eachDay);
    modes->addStretch();
    form->addRow(modes);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {open, openDirectory, chooseDirectory, chooseFile})
        buttons->addWidget(named(b, b->objectName().toUtf8().constData()));
    buttons->addStretch();
    form->addRow(buttons);
    return box;
}

std::string LoggingSettingsPage::filePath(Kind log) {
    return (log == Kind::Simple ? owner().logs().simple() : owner().logs().raw()).currentFilePath();
}

// Splits the chosen path in two: for /var/log/ftp.txt the directory setting becomes /var/log and
// the file name becomes ftp.txt.
void LoggingSettingsPage::chooseLogFile(Kind log, const QString& path) {
    const QFileInfo chosen(path);
    const Ids ids = idsOf(log);
    owner().changeSetting(ids.directory, chosen.absolutePath().toStdString());
    owner().changeSetting(ids.fileName, chosen.fileName().toStdString());
    // Reloads so the fields show the settings just stored.
    load();
}

void LoggingSettingsPage::chooseLogDirectory(Kind log, const QString& directory) {
    owner().changeSetting(idsOf(log).directory, directory.toStdString());
    load();
}

// Reloads on each show so setting changes made while the page was hidden appear.
void LoggingSettingsPage::showEvent(QShowEvent* event) {
    load();
    Page::showEvent(event);
}

void LoggingSettingsPage::loadMode(Kind log) {
    Group& g = group(log);
    // std::get throws std::bad_variant_access if the stored mode is not an int32_t.
    const int32_t mode = std::get<int32_t>(owner().setting(idsOf(log).mode));
    // Another value than 0 or 1 selects neither.
    const QSignalBlocker a(g.oneFile), b(g.eachDay);
    // With auto-exclusivity on, Qt will not uncheck the checked button of the group, so a mode
    // other than 0 or 1 could not clear both; it is turned off while both are set and on again for
    // user clicks.
    g.oneFile->setAutoExclusive(false);
    g.eachDay->setAutoExclusive(false);
    g.oneFile->setChecked(mode == 0);
    g.eachDay->setChecked(mode == 1);
    g.oneFile->setAutoExclusive(true);
    g.eachDay->setAutoExclusive(true);
}

// Reloads every control of both groups from the stored settings, simple log first.
void LoggingSettingsPage::load() {
    for (Kind log : {Kind::Simple, Kind::Raw}) {
        Group& g = group(log);
        g.screen->load();
        g.file->load();
        g.fileName->load();
        g.directory->load();
        loadMode(log);
    }
}

}  // namespace gui
