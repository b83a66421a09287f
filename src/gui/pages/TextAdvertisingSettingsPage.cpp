/*
 * Edits the text-advertising settings. The enable box goes through the owner's textAdvertising
 * service, which may refuse; the file path goes through a SettingLineEdit and a save dialog; and
 * the template is stored on every change as one string per line. load copies the settings into the
 * widgets at construction and on each show, with signals blocked so nothing is stored back. The
 * preview fills the stored template with current status values and shows it in a message box. The
 * script button writes a script into a chosen folder and reports the result through the owner's
 * desktop messages.
 */
#include "gui/pages/TextAdvertisingSettingsPage.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "publish/TextAdvert.h"

namespace gui {

namespace {

constexpr const char* kSamurizeSite = "https://www.samurize.com/";

// Builds a named push button; with the default empty hint it has no tooltip.
QPushButton* button(const char* objectName, const QString& text, const QString& hint = {}) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setToolTip(hint);
    return b;
}

}  // namespace

TextAdvertisingSettingsPage::TextAdvertisingSettingsPage(Shell& shell, QWidget* parent)
    : Page(shell, parent),
      enable_(new QCheckBox("Enable text advertising")),
      file_(new SettingLineEdit(owner(), config::setting::TextAdFile)),
      template_(new QPlainTextEdit),
      variables_({"Variable", "Description"}),
      variablesList_(new QTreeView) {
    enable_->setObjectName("enableTextAdBox");
    file_->setObjectName("textAdFile");
    template_->setObjectName("textAdTemplate");
    template_->setLineWrapMode(QPlainTextEdit::NoWrap);
    template_->setTabChangesFocus(true);

    std::vector<ModelRow> rows;
    for (const publish::TextAdVariable& v : publish::kTextAdVariables)
        rows.push_back(ModelRow{v.name, {v.name, v.description}});
    variables_.setRows(std::move(rows));
    variablesList_->setObjectName("textAdVariables");
    variablesList_->setModel(&variables_);
    variablesList_->setRootIsDecorated(false);
    variablesList_->setUniformRowHeights(true);
    variablesList_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    variablesList_->setToolTip("Double-click a variable to add it to the template");

    QPushButton* choose = button("chooseTextAdFileButton", "...", publish::kTextAdChooseHint);
    QPushButton* preview = button("previewTextAdButton", "Preview", publish::kTextAdPreviewHint);
    QPushButton* script = button("samurizeScriptButton", "Install Samurize script",
                                 "Write a script that reads this file into the Samurize folder");
    QPushButton* site =
        button("samurizeSiteButton", "Samurize web site", "Open " + QString(kSamurizeSite));

    // clicked fires only on user clicks, not on setChecked, so load and setEnabled's own
    // correction do not re-enter setEnabled.
    connect(enable_, &QCheckBox::clicked, this, &TextAdvertisingSettingsPage::setEnabled);
    connect(choose, &QPushButton::clicked, this, &TextAdvertisingSettingsPage::chooseFile);
    connect(preview, &QPushButton::clicked, this, &TextAdvertisingSettingsPage::showPreview);
    connect(script, &QPushButton::clicked, this, &TextAdvertisingSettingsPage::installScript);
    connect(site, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(kSamurizeSite)); });
    // textChanged fires on every change, including appendVariable's insert, so each keystroke
    // rewrites the whole template setting.
    connect(template_, &QPlainTextEdit::textChanged, this,
            &TextAdvertisingSettingsPage::storeTemplate);
    connect(variablesList_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { appendVariable(index.row()); });

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(choose);
    fileRow->addWidget(preview);
    auto* form = new QFormLayout;
    form->addRow(enable_);
    form->addRow("File", fileRow);

    auto* templates = new QHBoxLayout;
    templates->addWidget(template_, 1);
    templates->addWidget(variablesList_, 2);

    auto* samurize = new QHBoxLayout;
    samurize->addWidget(script);
    samurize->addWidget(site);
    samurize->addStretch();

    auto* group = new QGroupBox("Text Advertising");
    auto* column = new QVBoxLayout(group);
    column->addLayout(form);
    column->addLayout(templates, 1);
    column->addLayout(samurize);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    load();
}

void TextAdvertisingSettingsPage::showEvent(QShowEvent* event) {
    load();
    Page::showEvent(event);
}

void TextAdvertisingSettingsPage::load() {
    const config::Settings& s = owner().settings();
    // Blocking the box keeps setChecked from reaching any connection while the stored value is
    // shown.
    const QSignalBlocker blockBox(enable_);
    enable_->setChecked(s.textAdEnable);
    file_->load();
    QStringList lines;
    for (const std::string& line : s.textAdTemplate)
        lines << QString::fromStdString(line);
    // Lines stored as "a" and "b" become "a\nb"; storeTemplate splits that text back into the same
    // two lines.
    const QString text = lines.join('\n');
    // The editor is rewritten only when its text differs, because setPlainText resets the cursor
    // and clears the undo history.
    if (template_->toPlainText() != text) {
        const QSignalBlocker blockTemplate(template_);
        template_->setPlainText(text);
    }
}

void TextAdvertisingSettingsPage::setEnabled(bool on) {
    // Any returned value means the service refused. The box then shows unchecked even after a
    // click to check it, and focus moves to the file field.
    const bool refused = owner().textAdvertising().setEnabled(on).has_value();
    const QSignalBlocker block(enable_);
    enable_->setChecked(on && !refused);
    if (refused)
        file_->setFocus();
}

void TextAdvertisingSettingsPage::showPreview() {
    // One line of the box per line of the file, each shown as plain text.
    QStringList lines;
    for (const std::string& line :
         publish::textAdLines(owner().settings().textAdTemplate, owner().statusValues()))
        lines << plainText(line);
    // open() shows the box window-modal and returns at once; WA_DeleteOnClose frees the box when
    // it is closed.
    auto* box = new QMessageBox(QMessageBox::Information, "Preview", lines.join('\n'),
                                QMessageBox::Ok, window());
    box->setObjectName("messageBox");
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TextAdvertisingSettingsPage::chooseFile() {
    // The current path seeds the dialog. A cancel returns an empty string, which fileChosen
    // ignores.
    fileChosen(QFileDialog::getSaveFileName(this, publish::kTextAdChooseHint, file_->text(),
                                            "Text Documents (*.txt)"));
}

void TextAdvertisingSettingsPage::fileChosen(const QString& path) {
    if (path.isEmpty())
        return;
    // The service decides what is stored, and file_->load then shows the stored path.
    owner().textAdvertising().chooseFile(path.toStdString());
    file_->load();
}

void TextAdvertisingSettingsPage::installScript() {
    samurizeFolderChosen(QFileDialog::getExistingDirectory(
        this, "Choose the Samurize folder", QString::fromStdString(owner().dataDirectory())));
}

void TextAdvertisingSettingsPage::samurizeFolderChosen(const QString& folder) {
    // The program's own folder is where the chooser starts: choosing it means "no choice".
    if (folder.isEmpty() || QDir(folder) == QDir(QString::fromStdString(owner().dataDirectory())))
        return;
    // On success the message is the installed notice followed by the result text; on failure it is
    // the result text alone.
    const publish::ScriptResult result = publish::installSamurizeScript(folder.toStdString());
    owner().desktop().message(result.ok ? publish::kSamurizeInstalled + result.text : result.text);
}

void TextAdvertisingSettingsPage::appendVariable(int row) {
    if (row < 0 || row >= static_cast<int>(publish::kTextAdVariables.size()))
        return;
    // Moving to the end first makes the variable append at the end, wherever the cursor was.
    template_->moveCursor(QTextCursor::End);
    template_->insertPlainText(publish::kTextAdVariables[row].name);  // stores through textChanged
}

void TextAdvertisingSettingsPage::storeTemplate() {
    std::vector<std::string> lines;
    // split keeps empty parts, so an empty template is stored as one empty line, and "a\n" is
    // stored as "a" and "".
    for (const QString& line : template_->toPlainText().split('\n'))
        lines.push_back(line.toStdString());
    owner().changeSetting(config::setting::TextAdTemplate, lines);
}

}  // namespace gui
