#include "gui/LogColours.h"

namespace gui {

namespace {

// Every span from an opening character to the next closing one, both included.
void addEnclosed(const QString& line, QChar open, QChar close, const QColor& colour,
                 std::vector<LogSpan>& spans) {
    qsizetype from = 0;
    while ((from = line.indexOf(open, from)) >= 0) {
        const qsizetype to = line.indexOf(close, from + 1);
        if (to < 0)
            break;
        spans.push_back({static_cast<int>(from), static_cast<int>(to - from + 1), colour, false});
        from = to + 1;
    }
}

void addWords(const QString& line, const QString& words, const QColor& colour,
              std::vector<LogSpan>& spans) {
    qsizetype from = 0;
    while ((from = line.indexOf(words, from)) >= 0) {
        spans.push_back({static_cast<int>(from), static_cast<int>(words.size()), colour, true});
        from += words.size();
    }
}

// Where the message begins: after the "(date - time) " stamp and a session's "[n] ".
qsizetype messageStart(const QString& line) {
    qsizetype at = 0;
    for (QChar open : {QChar('('), QChar('[')}) {
        const QChar close = open == '(' ? QChar(')') : QChar(']');
        if (at < line.size() && line[at] == open) {
            const qsizetype end = line.indexOf(close, at);
            if (end < 0)
                break;
            at = end + 1;
            if (at < line.size() && line[at] == ' ')
                ++at;
        }
    }
    return at;
}

}  // namespace

std::vector<LogSpan> logSpans(const QString& line, bool simpleLog) {
    std::vector<LogSpan> spans;
    // Every line starts with its time stamp, so the reply is what begins with "230".
    const qsizetype message = messageStart(line);
    if (line.mid(message, 3) == QLatin1String("230"))
        spans.push_back(
            {static_cast<int>(message), static_cast<int>(line.size() - message), kLogBlue, false});
    addEnclosed(line, '(', ')', kLogTeal, spans);
    addEnclosed(line, '[', ']', kLogDesktop, spans);
    addWords(line, QStringLiteral("Server online"), kLogGreen, spans);
    addWords(line, QStringLiteral("Server offline"), QColor(), spans);
    if (simpleLog)
        addWords(line, QStringLiteral("Server is online"), kLogGreen, spans);
    return spans;
}

}  // namespace gui
