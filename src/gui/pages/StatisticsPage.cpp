/*
 * Shows the owner's statistics tree in an indented tree view. refresh turns each node's display
 * text into a level-tagged plain-text line for the LevelTreeModel. It runs at construction, on a
 * StatTree table change, and every kRefreshTicks status ticks so that relative times stay current.
 */
#include "gui/pages/StatisticsPage.h"

#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"

namespace gui {

namespace {

// Times read "Today …"/"Yesterday …": read them again now and then.
constexpr int kRefreshTicks = 60;

}  // namespace

StatisticsPage::StatisticsPage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_("Statistics") {
    tree_ = new QTreeView;
    tree_->setObjectName("statTree");
    tree_->setModel(&model_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    refresh();
    tree_->expandAll();
}

void StatisticsPage::tableChanged(app::Table table) {
    if (table == app::Table::StatTree)
        refresh();
}

void StatisticsPage::statusTick() {
    // With kRefreshTicks = 60, refresh runs on ticks 60, 120, 180 and so on.
    if (++ticks_ % kRefreshTicks == 0)
        refresh();
}

void StatisticsPage::refresh() {
    const config::StatTree& stats = owner().statTree();
    const std::vector<std::string> texts = stats.displayTexts();
    std::vector<LevelTreeModel::Line> lines;
    for (int node = 0; node < static_cast<int>(texts.size()); ++node)
        lines.emplace_back(config::StatTree::level(node), plainText(texts[node]));
    // expandAll runs again only when the row count changes, so a refresh that changes only text
    // does not re-expand the tree.
    const int before = model_.rowCount();
    model_.setLines(lines);
    if (before != model_.rowCount())
        tree_->expandAll();
}

}  // namespace gui
