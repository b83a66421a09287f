// The buttons the toolbar may hold, and the owner's choice of them: an ordered list of button
// ids stored as one text ("toggle,copyInfo,logsPage"). The start/stop toggle alone by default.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace gui {

inline constexpr const char* kToggleButton = "toggle";
inline constexpr const char* kCopyInfoButton = "copyInfo";

struct ToolbarButton {
    QString id;
    QString text;
    QIcon icon;
};

// Every button on offer, in a fixed order: the toggle, "Copy server info", then one per page.
const std::vector<ToolbarButton>& toolbarCatalogue();
const ToolbarButton* findToolbarButton(const QString& id);

// Unknown ids (a page that went, a hand edit) and repeats are dropped, order kept.
QStringList parseToolbarButtons(const std::string& stored);
std::string toolbarButtonsText(const QStringList& ids);

}  // namespace gui
