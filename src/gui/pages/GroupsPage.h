// The page "Groups": the group list ("Name") and the group editor take turns. The editor
// renames the group ("Save"/"Done"; its members follow) and edits its directory entries, which
// are written the moment they change; "Cancel" leaves it (entry changes stay). "Delete group"
// empties its members' group.
#pragma once

#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTreeView>
#include <functional>

#include "gui/Page.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/DirEntriesPanel.h"

namespace gui {

class GroupsPage : public Page {
    Q_OBJECT
public:
    explicit GroupsPage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;

    RowsModel& model() { return model_; }
    QTreeView* list() const { return list_; }
    bool editing() const { return stack_->currentIndex() == 1; }
    QLineEdit* nameField() const { return name_; }
    DirEntriesPanel* entries() const { return entries_; }

    // The "Add new group" prompt; a test puts its own. Nothing when cancelled.
    std::function<std::optional<QString>()> askName;

    void selectGroup(const std::string& name);
    void newGroup();
    void editGroup();
    bool saveGroup();
    void cancelGroup();
    void deleteGroup();

private:
    void refresh();
    void updateActions();
    std::string selected() const;

    RowsModel model_;
    QStackedWidget* stack_;
    QTreeView* list_;
    QLineEdit* name_;
    DirEntriesPanel* entries_;
    std::string previousName_;
    QList<QAction*> needSelection_;
};

}  // namespace gui
