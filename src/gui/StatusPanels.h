// The status bar's four panels: 0 the server state ("       Online"/"       Offline"), 1 to 3
// the filled column templates.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <array>

namespace gui {

class StatusPanels {
public:
    static constexpr int kPanels = 4;

    explicit StatusPanels(QStatusBar* bar);
    void setText(int panel, const QString& text);
    QString text(int panel) const;

private:
    std::array<QLabel*, kPanels> labels_{};
};

}  // namespace gui
