/*
 * Queues incoming lines and shows them in one edit when a single-shot timer of kFlushMs fires. The
 * queue is trimmed so it never holds far more than the view can keep. A highlighter colours each
 * line from logSpans, applying the spans in order, each on top of the format already there. The
 * custom menu holds five actions: Copy and Select all are wired here, while Clear, Save and Print
 * are reached through the accessors.
 */
#include "gui/LogView.h"

#include <QMenu>
#include <QScrollBar>
#include <QSyntaxHighlighter>

#include "gui/LogColours.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

namespace {

// A line longer than this is cut in the view (the file keeps it whole).
constexpr int kLineChars = 4000;

class LogHighlighter : public QSyntaxHighlighter {
public:
    LogHighlighter(QTextDocument* document, bool simpleLog)
        : QSyntaxHighlighter(document), simpleLog_(simpleLog) {}

protected:
    // In a QPlainTextEdit each block is one line, so logSpans sees exactly one log line at a time.
    void highlightBlock(const QString& text) override {
        // A span on top of another keeps what it does not set itself.
        for (const LogSpan& span : logSpans(text, simpleLog_)) {
            // Starting from the format already at span.start keeps earlier colours. For example,
            // "Server offline" inside a "(...)" span becomes bold but stays teal.
            QTextCharFormat f = format(span.start);
            if (span.colour.isValid())
                f.setForeground(span.colour);
            if (span.bold)
                f.setFontWeight(QFont::Bold);
            setFormat(span.start, span.length, f);
        }
    }

private:
    bool simpleLog_;
};

}  // namespace

LogView::LogView(bool simpleLog, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), maxLines_(maxLines) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(maxLines);
    setUndoRedoEnabled(false);
    // The highlighter is parented to the document, which owns it.
    new LogHighlighter(document(), simpleLog);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &LogView::flush);

    clear_ = makeAction(this, "clearAction", "Clear");
    save_ = makeAction(this, "saveAction", "Save");
    copy_ = makeAction(this, "copyAction", "Copy");
    selectAll_ = makeAction(this, "selectAllAction", "Select all");
    print_ = makeAction(this, "printAction", "Print");
    connect(copy_, &QAction::triggered, this, &QPlainTextEdit::copy);
    connect(selectAll_, &QAction::triggered, this, &QPlainTextEdit::selectAll);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &LogView::showMenu);
}

void LogView::showMenu(const QPoint& at) {
    copy_->setEnabled(textCursor().hasSelection());
    QMenu menu(this);
    menu.addActions({clear_, save_, copy_, selectAll_, print_});
    menu.exec(viewport()->mapToGlobal(at));
}

void LogView::addLine(const std::string& line) {
    pending_.push_back(plainText(line, kLineChars));
    // Only the newest lines can ever be shown.
    if (pending_.size() > 2 * maxLines_)
        pending_.erase(pending_.begin(), pending_.end() - maxLines_);
    // Only the first line of a burst starts the timer, so the burst shows one interval after it
    // began, even if lines keep coming.
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void LogView::flush() {
    flushTimer_.stop();
    if (pending_.isEmpty())
        return;
    // The view follows new lines unless the owner has scrolled back to read.
    QScrollBar* bar = verticalScrollBar();
    // This is read before the text changes, because the maximum moves afterwards.
    const bool following = bar->value() == bar->maximum();
    // A batch of at least a full view replaces the whole text, since none of the old lines would
    // survive anyway.
    if (pending_.size() >= maxLines_) {
        pending_.erase(pending_.begin(), pending_.end() - maxLines_);
        setPlainText(pending_.join('\n'));
    } else if (document()->isEmpty()) {
        setPlainText(pending_.join('\n'));
    } else {
        appendPlainText(pending_.join('\n'));
    }
    pending_.clear();
    if (following)
        bar->setValue(bar->maximum());
}

void LogView::setLines(const std::deque<std::string>& lines) {
    pending_.clear();
    for (const std::string& line : lines)
        addLine(line);
    // Flushes at once instead of waiting for the timer, so the lines are in the view when this
    // returns.
    flush();
}

void LogView::clearLines() {
    pending_.clear();
    // The timer is stopped so that no flush runs on the emptied queue later.
    flushTimer_.stop();
    clear();
}

int LogView::lineCount() const {
    // An empty document still has one block, so it counts as 0 lines.
    return document()->isEmpty() ? 0 : document()->blockCount();
}

}  // namespace gui
