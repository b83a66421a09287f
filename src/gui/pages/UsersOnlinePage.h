// The page "Users online": the logged-in sessions ("ID", "Username", "IP" and the account's
// picture), the headings of the clicked row, its details ("Info", "Transfers") refreshed every
// second by the owner, and the actions on it: message, kick, kick and message, ban, spy. The
// operations and the selected session live in the owner's UsersOnline; this page shows them.
#pragma once

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTreeView>
#include <vector>

#include "admin/UsersOnline.h"
#include "gui/Page.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/MessageDialog.h"

namespace gui {

class UsersOnlinePage : public Page {
    Q_OBJECT
public:
    explicit UsersOnlinePage(Shell& shell, QWidget* parent = nullptr);
    ~UsersOnlinePage() override;

    void tableChanged(app::Table table) override;

    RowsModel& model() { return model_; }
    QTreeView* list() const { return list_; }
    // Selects the row of a session (as a click does); false when it has no row.
    bool selectSession(engine::SessionIdType id);
    MessageDialog* messageDialog() const { return dialog_; }

    // The actions, as the menu and the buttons run them.
    void sendMessage();
    void kickAndMessage();
    void kick();
    void ban(admin::BanWhat what);
    void spy();

private:
    QWidget* makeHeadings();
    QWidget* makeDetails();
    QLabel* detailField(const char* objectName);
    void refresh();
    void selectionChanged();
    void showDetails();
    void updateActions();
    void openMessage(bool kickAfter);
    admin::UsersOnline& usersOnline();

    RowsModel model_;
    QTreeView* list_;
    std::vector<QIcon> pictures_;
    QLabel* userHeading_;
    QLabel* connectedHeading_;
    QLabel* user_;
    QLabel* ip_;
    QLabel* lastCommand_;
    QLabel* connectedSince_;
    QLabel* file_;
    QLabel* sessionUp_;
    QLabel* sessionDown_;
    QLabel* overallDown_;
    QLabel* overallUp_;
    QProgressBar* progress_;
    QAction* message_;
    QAction* spy_;
    QAction* kick_;
    QAction* kickMessage_;
    QAction* banUser_;
    QAction* banIp_;
    QAction* banBoth_;
    QPointer<MessageDialog> dialog_;
    bool sendTimeStamp_ = false;  // the box keeps its state between messages
    bool refreshing_ = false;
};

}  // namespace gui
