/*
 * Builds the catalogue of toolbar buttons once, looks buttons up by id, and converts the stored
 * comma-separated choice to and from a list of ids, keeping only ids the catalogue knows.
 */
#include "gui/ToolbarButtons.h"

#include "gui/Icons.h"
#include "gui/PageRegistry.h"

namespace gui {

const std::vector<ToolbarButton>& toolbarCatalogue() {
    // The catalogue is built on the first call and kept for the life of the process, so the page
    // entries read here fix it for good, and pointers returned by findToolbarButton stay valid.
    static const std::vector<ToolbarButton> buttons = [] {
        std::vector<ToolbarButton> all{
            {kToggleButton, "Start/stop server", icon(Picture::Offline)},
            {kCopyInfoButton, "Copy server info to clipboard", resourceIcon(":/icons/status.svg")},
        };
        for (const PageEntry& entry : pageEntries())
            all.push_back({entry.objectName, entry.title, resourceIcon(entry.icon)});
        return all;
    }();
    return buttons;
}

const ToolbarButton* findToolbarButton(const QString& id) {
    for (const ToolbarButton& button : toolbarCatalogue())
        if (button.id == id)
            return &button;
    return nullptr;
}

QStringList parseToolbarButtons(const std::string& stored) {
    QStringList ids;
    // Example: "toggle, bogus,toggle,,copyInfo" skips the empty piece and trims the rest. The
    // unknown "bogus" is dropped, and so is the second "toggle", leaving toggle, copyInfo.
    for (const QString& piece : QString::fromStdString(stored).split(',', Qt::SkipEmptyParts)) {
        const QString id = piece.trimmed();
        if (findToolbarButton(id) && !ids.contains(id))
            ids << id;
    }
    return ids;
}

std::string toolbarButtonsText(const QStringList& ids) {
    return ids.join(',').toStdString();
}

}  // namespace gui
