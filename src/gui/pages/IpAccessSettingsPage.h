// The settings page "IP Access": "Enable IP access", the default for everyone ("Allow all
// access by default" or "Block all access by default") and the list of exceptions to it, with
// "Add", "Edit" and "Remove". Everything but the first box is usable only while it is on.
#pragma once

#include <QAction>
#include <QPointer>
#include <QRadioButton>
#include <QTreeView>

#include "gui/Page.h"
#include "gui/SettingControls.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/IpAccessDialog.h"

namespace gui {

class IpAccessSettingsPage : public Page {
    Q_OBJECT
public:
    explicit IpAccessSettingsPage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;
    RowsModel& model() { return model_; }
    QTreeView* list() const { return list_; }
    IpAccessDialog* dialog() const { return dialog_; }

    void add();
    void edit();
    void remove();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void load();
    void updateEnabled();
    std::optional<size_t> selectedRow();

    SettingCheckBox* enable_;
    QRadioButton* allow_;
    QRadioButton* block_;
    RowsModel model_;
    QTreeView* list_;
    QAction* add_;
    QAction* edit_;
    QAction* remove_;
    QPointer<IpAccessDialog> dialog_;
};

}  // namespace gui
