// The page "Status": the status picture, the lists "Server" and "Services", and the editor of
// the three status-bar columns (choice, template, variables, "Click to see what status bar is
// where").
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include "gui/Page.h"
#include "gui/models/RowsModel.h"

namespace gui {

class StatusPage : public Page {
    Q_OBJECT
public:
    explicit StatusPage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;
    void serverStatusChanged() override;
    void statusTick() override;

    RowsModel& serverModel() { return server_; }
    RowsModel& servicesModel() { return services_; }
    RowsModel& variablesModel() { return variables_; }

    // 1..3
    void chooseColumn(int column);
    void appendVariable(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeColumnEditor();
    void refreshServer();
    void refreshServices();

    RowsModel server_;
    RowsModel services_;
    RowsModel variables_;
    QLabel* picture_;
    QComboBox* column_;
    QLineEdit* template_;
    QTreeView* variablesList_;
    bool online_ = false;
    bool pictureShown_ = false;
};

}  // namespace gui
