/*
 * Turns lines tagged with a depth into a flat vector of nodes and serves it as a Qt tree. Every
 * index's internal id is its node's position in nodes_, and top_ lists the top-level nodes in
 * order. setLines resets the model only when the tree's shape changes; otherwise it updates the
 * texts in place and signals each changed node.
 */
#include "gui/models/LevelTreeModel.h"

#include <algorithm>

namespace gui {

LevelTreeModel::LevelTreeModel(QString header, QObject* parent)
    : QAbstractItemModel(parent), header_(std::move(header)) {}

void LevelTreeModel::setLines(const std::vector<Line>& lines) {
    std::vector<Node> nodes;
    std::vector<int> top;
    std::vector<int> path;  // open ancestors, by depth
    for (const auto& [depth, text] : lines) {
        // Negative depths count as 0. Trimming path to the level closes deeper branches, and the
        // last entry left becomes the parent. Example: depths 0,1,1,0 give A with children B and
        // C, then a top-level D. A line at depth 3 right after depth 0 becomes a child of that
        // depth-0 line.
        const size_t level = static_cast<size_t>(std::max(0, depth));
        if (path.size() > level)
            path.resize(level);
        const int index = static_cast<int>(nodes.size());
        Node node;
        node.text = text;
        node.parent = path.empty() ? -1 : path.back();
        auto& siblings = node.parent < 0 ? top : nodes[node.parent].children;
        node.row = static_cast<int>(siblings.size());
        siblings.push_back(index);
        nodes.push_back(std::move(node));
        path.push_back(index);
    }
    // The shape is the same when the node count, the top-level list, and every node's parent and
    // children all match. Texts are not compared here.
    const bool sameShape =
        nodes.size() == nodes_.size() && top == top_ &&
        std::equal(nodes.begin(), nodes.end(), nodes_.begin(), [](const Node& a, const Node& b) {
            return a.parent == b.parent && a.children == b.children;
        });
    // The model resets when the shape differs, because indexes carrying old node positions could
    // otherwise point at different nodes.
    if (!sameShape) {
        beginResetModel();
        nodes_ = std::move(nodes);
        top_ = std::move(top);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes_[i].text == nodes[i].text)
            continue;
        nodes_[i].text = nodes[i].text;
        // The row stored on the node is the one views know it by, and the internal id is the
        // node's own index, matching what index() creates.
        const QModelIndex changed = createIndex(nodes_[i].row, 0, static_cast<quintptr>(i));
        Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
    }
}

const std::vector<int>& LevelTreeModel::childrenOf(int node) const {
    return node < 0 ? top_ : nodes_[node].children;
}

QModelIndex LevelTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    // An invalid parent stands for the top level (-1). Otherwise the parent's internal id is its
    // node index.
    const int parentNode = parent.isValid() ? static_cast<int>(parent.internalId()) : -1;
    const auto& children = childrenOf(parentNode);
    if (row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(children[row]));
}

QModelIndex LevelTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    // Top-level nodes have parent -1 and so an invalid parent index. Any other parent index is
    // rebuilt from that node's stored row.
    const int p = nodes_[child.internalId()].parent;
    return p < 0 ? QModelIndex() : createIndex(nodes_[p].row, 0, static_cast<quintptr>(p));
}

int LevelTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(
        childrenOf(parent.isValid() ? static_cast<int>(parent.internalId()) : -1).size());
}

int LevelTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant LevelTreeModel::data(const QModelIndex& index, int role) const {
    // The tooltip repeats the display text, so a line cut off in a narrow view can still be read.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return nodes_[index.internalId()].text;
}

QVariant LevelTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return header_;
    return {};
}

}  // namespace gui
