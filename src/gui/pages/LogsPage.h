// The page "Logs": the tabs "Simple log" and "Raw FTP log" over the owner's two activity logs,
// with "Clear" and "Save" for the tab shown and each view's own menu.
#pragma once

#include <QTabWidget>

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

private:
    LogView* makeView(logging::ActivityLog::Kind log);
    void askAndSave(logging::ActivityLog::Kind log);
    void print(logging::ActivityLog::Kind log);

    QTabWidget* tabs_;
    LogView* simple_;
    LogView* raw_;
};

}  // namespace gui
