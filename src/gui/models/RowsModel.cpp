#include "gui/models/RowsModel.h"

#include <QFont>
#include <algorithm>

namespace gui {

RowsModel::RowsModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

void RowsModel::setRows(std::vector<ModelRow> rows) {
    const bool sameKeys =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const ModelRow& a, const ModelRow& b) { return a.key == b.key; });
    if (!sameKeys) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // The same items in the same order: only changed rows are redrawn, the selection stays.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].cells == rows_[i].cells && rows[i].bold == rows_[i].bold)
            continue;
        rows_[i] = std::move(rows[i]);
        const int row = static_cast<int>(i);
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

const ModelRow* RowsModel::rowAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[row] : nullptr;
}

int RowsModel::rowOfKey(const QString& key) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return static_cast<int>(i);
    return -1;
}

int RowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    const ModelRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return index.column() < row->cells.size() ? row->cells[index.column()] : QString();
    if (role == Qt::FontRole && row->bold) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size())
        return headers_[section];
    return {};
}

}  // namespace gui
