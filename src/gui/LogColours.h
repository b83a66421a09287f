// How the log views colour a line: the "(" … ")" spans teal, "[" … "]" spans in the desktop
// colour, a "230" reply blue, "Server online" bold green, "Server offline" bold, and in the
// simple log "Server is online" bold green. Only the look changes: the text stays plain.
#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace gui {

struct LogSpan {
    int start = 0;
    int length = 0;
    QColor colour;  // invalid: the view's own
    bool bold = false;
    bool operator==(const LogSpan&) const = default;
};

inline const QColor kLogTeal{0, 128, 128};
inline const QColor kLogDesktop{58, 110, 165};
inline const QColor kLogBlue{0, 0, 255};
inline const QColor kLogGreen{0, 128, 0};

// The spans of one view line, in the order they are to be applied (later ones on top).
std::vector<LogSpan> logSpans(const QString& line, bool simpleLog);

}  // namespace gui
