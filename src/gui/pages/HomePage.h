// The page "Home": the panel "Information" with the news items (unread ones in bold), their
// menu "View", "Mark as read", "Mark as unread", "Delete", and the dialog "Information".
#pragma once

#include <QAction>
#include <QPointer>
#include <QTreeView>

#include "gui/Page.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/InformationDialog.h"

namespace gui {

class HomePage : public Page {
    Q_OBJECT
public:
    explicit HomePage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;
    void statusTick() override;

    RowsModel& model() { return model_; }
    // The open "Information" dialog, if any.
    InformationDialog* informationDialog() const { return dialog_; }

    void view();
    void markRead();
    void markUnread();
    void remove();

private:
    void refresh();
    QString selectedKey() const;
    void updateActions();

    RowsModel model_;
    QTreeView* list_;
    QAction* view_;
    QAction* markRead_;
    QAction* markUnread_;
    QAction* delete_;
    QPointer<InformationDialog> dialog_;
    int ticks_ = 0;
};

}  // namespace gui
