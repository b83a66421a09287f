/*
 * Shows the owner's simple and raw activity logs in two LogView tabs and routes the page buttons
 * and each view's menu actions to clear, save and print for one log kind. The page buttons act on
 * the tab shown, as found by shownLog, while each view's menu actions are bound to that view's own
 * kind. Clearing empties both the log's view buffer and the widget; saving writes the log's view
 * buffer, and printing prints the widget's text.
 */
#include "gui/pages/LogsPage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/Widgets.h"

namespace gui {

using Kind = logging::ActivityLog::Kind;

LogsPage::LogsPage(Shell& shell, QWidget* parent) : Page(shell, parent) {
    simple_ = makeView(Kind::Simple);
    simple_->setObjectName("simpleLogView");
    raw_ = makeView(Kind::Raw);
    raw_->setObjectName("rawLogView");
    tabs_ = new QTabWidget;
    tabs_->setObjectName("logTabs");
    tabs_->addTab(simple_, "Simple log");
    tabs_->addTab(raw_, "Raw FTP log");

    auto* clear = new QPushButton("Clear");
    clear->setObjectName("clearButton");
    auto* save = new QPushButton("Save");
    save->setObjectName("saveButton");
    // this->clear is needed because the local button named clear hides the member function.
    connect(clear, &QPushButton::clicked, this, [this] { this->clear(shownLog()); });
    connect(save, &QPushButton::clicked, this, [this] { askAndSave(shownLog()); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
}

// Each view starts with the lines the log already holds and is given kViewLines; its menu actions
// are bound to this kind, not to the tab shown.
LogView* LogsPage::makeView(Kind log) {
    const logging::ActivityLog& source =
        log == Kind::Simple ? owner().logs().simple() : owner().logs().raw();
    auto* view =
        new LogView(log == Kind::Simple, static_cast<int>(logging::ActivityLog::kViewLines));
    view->setLines(source.view());  // what was written before the window came
    connect(view->clearAction(), &QAction::triggered, this, [this, log] { clear(log); });
    connect(view->saveAction(), &QAction::triggered, this, [this, log] { askAndSave(log); });
    connect(view->printAction(), &QAction::triggered, this, [this, log] { print(log); });
    return view;
}

LogView* LogsPage::view(Kind log) const {
    return log == Kind::Simple ? simple_ : raw_;
}

Kind LogsPage::shownLog() const {
    // Any tab other than the raw view counts as the simple log.
    return tabs_->currentWidget() == raw_ ? Kind::Raw : Kind::Simple;
}

void LogsPage::logLine(Kind log, const std::string& line) {
    view(log)->addLine(line);
}

void LogsPage::clear(Kind log) {
    logging::ActivityLog& source =
        log == Kind::Simple ? owner().logs().simple() : owner().logs().raw();
    // The log's own view buffer is cleared as well as the widget, because save() writes that
    // buffer, and cleared lines would otherwise come back in a saved file.
    source.clearView();
    view(log)->clearLines();
}

bool LogsPage::save(Kind log, const QString& path) {
    const logging::ActivityLog& source =
        log == Kind::Simple ? owner().logs().simple() : owner().logs().raw();
    std::string error;
    // Writes the log's view buffer, not the widget text; on failure error holds the reason, which
    // is shown to the user.
    if (source.saveView(path.toStdString(), &error))
        return true;
    showRefusal(this, error);
    return false;
}

void LogsPage::askAndSave(Kind log) {
    const QString path =
        QFileDialog::getSaveFileName(this, "Save", QString(), "Text Documents (*.txt)");
    if (!path.isEmpty())
        save(log, path);
}

void LogsPage::print(Kind log) {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle("Print");
    if (dialog.exec() == QDialog::Accepted)
        printTo(log, printer);
}

// setPlainText keeps any markup as literal text; the caller owns the returned document.
std::unique_ptr<QTextDocument> LogsPage::printDocument(Kind log) const {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(view(log)->font());
    document->setPlainText(view(log)->toPlainText());
    return document;
}

void LogsPage::printTo(Kind log, QPrinter& printer) const {
    // The temporary document lives until the end of this statement, long enough for print to
    // finish.
    printDocument(log)->print(&printer);
}

}  // namespace gui
