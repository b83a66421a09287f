// A directory entry list with "Add", "Edit", "Remove" and "Explore" and the eight rights boxes
// of the selected entry, for an account's "Permissions" tab and the group editor. Every change
// is handed at once to `write` with the whole new list; a refused write puts the old list back.
#pragma once

#include <QAction>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountFiles.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/PermissionBoxes.h"

namespace gui {

class DirEntriesPanel : public QWidget {
    Q_OBJECT
public:
    // The refusal's text, or nothing when written.
    using Write = std::function<std::optional<std::string>(const std::vector<accounts::DirEntry>&)>;

    DirEntriesPanel(const PermissionBoxes::Captions& captions, QWidget* parent = nullptr);

    void setWrite(Write write) { write_ = std::move(write); }
    void setEntries(std::vector<accounts::DirEntry> entries);
    const std::vector<accounts::DirEntry>& entries() const { return entries_; }

    // Asks for a directory (a folder chooser by default; tests put their own).
    std::function<QString(const QString& start)> chooseDirectory;

    void add();
    void edit();
    void remove();
    void explore();
    void select(int index);
    int selected() const;

    QTreeView* list() const { return list_; }
    PermissionBoxes* boxes() const { return boxes_; }

private:
    void refresh();
    bool apply(std::vector<accounts::DirEntry> entries);
    void showSelected();

    Write write_;
    std::vector<accounts::DirEntry> entries_;
    RowsModel model_;
    QTreeView* list_;
    PermissionBoxes* boxes_;
    QAction* edit_;
    QAction* remove_;
    QAction* explore_;
};

}  // namespace gui
