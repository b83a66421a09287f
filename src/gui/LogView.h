// A read-only, unwrapped view of one activity log, coloured line by line. Lines arriving in a
// burst are added together a moment later, and the view keeps only the newest lines (as many
// as the owner's log keeps), so thousands of lines a second cost one layout a tenth of a
// second. Its menu holds "Clear", "Save", "Copy", "Select all" and "Print".
#pragma once

#include <QAction>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <string>

namespace gui {

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kFlushMs = 100;

    LogView(bool simpleLog, int maxLines, QWidget* parent = nullptr);

    // Queues one line; shown at the next flush.
    void addLine(const std::string& line);
    // Replaces everything with these lines (the owner's view at start).
    void setLines(const std::deque<std::string>& lines);
    void clearLines();
    // Shows the queued lines now.
    void flush();
    int lineCount() const;

    QAction* clearAction() const { return clear_; }
    QAction* saveAction() const { return save_; }
    QAction* printAction() const { return print_; }

private:
    void showMenu(const QPoint& at);

    int maxLines_;
    QStringList pending_;
    QTimer flushTimer_;
    QAction* clear_;
    QAction* save_;
    QAction* copy_;
    QAction* selectAll_;
    QAction* print_;
};

}  // namespace gui
