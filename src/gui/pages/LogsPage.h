// The page "Logs": the tabs "Simple log" and "Raw FTP log" over the owner's two activity logs,
// with "Clear" and "Save" for the tab shown and each view's own menu.
#pragma once

#include <QPrinter>
#include <QTabWidget>
#include <QTextDocument>
#include <memory>

#include "gui/LogView.h"
#include "gui/Page.h"

namespace gui {

class LogsPage : public Page {
    Q_OBJECT
public:
    explicit LogsPage(Shell& shell, QWidget* parent = nullptr);

    void logLine(logging::ActivityLog::Kind log, const std::string& line) override;

    LogView* view(logging::ActivityLog::Kind log) const;
    QTabWidget* tabs() const { return tabs_; }
    // Empties a view (not its log file).
    void clear(logging::ActivityLog::Kind log);
    // Writes a view to a file; false (and the reason shown) when it could not be written.
    bool save(logging::ActivityLog::Kind log, const QString& path);
    logging::ActivityLog::Kind shownLog() const;
    // What "Print" sends to the printer: the view's lines as plain text (markup a client sent
    // is printed as typed), in the view's font.
    std::unique_ptr<QTextDocument> printDocument(logging::ActivityLog::Kind log) const;
    // Prints a view on a printer the caller set up (the dialog's, or a PDF file).
    void printTo(logging::ActivityLog::Kind log, QPrinter& printer) const;

private:
    LogView* makeView(logging::ActivityLog::Kind log);
    void askAndSave(logging::ActivityLog::Kind log);
    void print(logging::ActivityLog::Kind log);

    QTabWidget* tabs_;
    LogView* simple_;
    LogView* raw_;
};

}  // namespace gui
