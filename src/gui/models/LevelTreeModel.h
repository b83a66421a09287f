// A read-only tree built from lines that each carry their depth (the statistics tree's
// layout): a line's parent is the nearest line above it with a smaller depth. A line deeper
// than one below its predecessor is attached one level down. One column.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <utility>
#include <vector>

namespace gui {

class LevelTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Line = std::pair<int, QString>;  // depth, text

    explicit LevelTreeModel(QString header, QObject* parent = nullptr);

    // Keeps the shape when it is unchanged (only texts changed), so expanded nodes stay open.
    void setLines(const std::vector<Line>& lines);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Node {
        QString text;
        int parent = -1;  // node index, -1 for the top level
        int row = 0;      // position among its parent's children
        std::vector<int> children;
    };
    const std::vector<int>& childrenOf(int node) const;

    QString header_;
    std::vector<Node> nodes_;
    std::vector<int> top_;
};

}  // namespace gui
