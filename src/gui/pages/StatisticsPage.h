// The page "Statistics": the tree "Last connect" › account › address, time; "Last kick" ›
// account › address, time; "Last ban" › name or address › time.
#pragma once

#include <QTreeView>

#include "gui/Page.h"
#include "gui/models/LevelTreeModel.h"

namespace gui {

class StatisticsPage : public Page {
    Q_OBJECT
public:
    explicit StatisticsPage(Shell& shell, QWidget* parent = nullptr);

    void tableChanged(app::Table table) override;
    void statusTick() override;

    LevelTreeModel& model() { return model_; }

private:
    void refresh();

    LevelTreeModel model_;
    QTreeView* tree_;
    int ticks_ = 0;
};

}  // namespace gui
