// The page "Bans": the ban list ("User/IP", "Banned by", "Banned on", "Unban on"), its menu
// "New ban", "Edit ban", "Unban now" and the buttons "New", "Edit", "Unban" beside it; new
// and edited bans go through the dialog "Add ban".
#pragma once

#include <QAction>
#include <QPointer>
#include <QTreeView>

#include "gui/Page.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/AddBanDialog.h"

namespace gui {

class BansPage : public Page {
    Q_OBJECT
public:
    explicit BansPage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;

    RowsModel& model() { return model_; }
    QTreeView* list() const { return list_; }
    AddBanDialog* dialog() const { return dialog_; }

    void newBan();
    void editBan();
    void unban();

private:
    void refresh();
    void updateActions();
    // The selected ban's text and its row in the owner's list now.
    std::optional<std::pair<std::string, size_t>> selected();
    void openDialog(std::optional<std::string> editing);

    RowsModel model_;
    QTreeView* list_;
    QAction* new_;
    QAction* edit_;
    QAction* unban_;
    QPointer<AddBanDialog> dialog_;
};

}  // namespace gui
