/*
 * Holds a vector of keyed rows and updates it with as few Qt changes as it can. setRows checks
 * whether the old keys that remain are still the first new rows, in the same order. If they are,
 * it removes the gone rows, redraws the changed ones and appends the new ones; if not, it resets.
 * rowAt and rowOfKey let pages map between rows and keys.
 */
#include "gui/models/RowsModel.h"

#include <QFont>
#include <QSet>
#include <algorithm>

namespace gui {

RowsModel::RowsModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

namespace {

bool sameLook(const ModelRow& a, const ModelRow& b) {
    // Icons are compared by cacheKey, so an equal picture built as a new QIcon counts as changed
    // and is redrawn.
    return a.cells == b.cells && a.bold == b.bold && a.icon.cacheKey() == b.icon.cacheKey();
}

}  // namespace

void RowsModel::setRows(std::vector<ModelRow> rows) {
    // The owner's lists keep their order: rows go from anywhere and come at the end. Such a
    // change moves only those rows, so the selection and the scroll position stay.
    QSet<QString> kept;
    kept.reserve(static_cast<qsizetype>(rows.size()));
    for (const ModelRow& row : rows)
        kept.insert(row.key);
    size_t survivors = 0;
    bool ordered = true;
    // This walks the old rows whose keys remain and checks that they form the first new rows, in
    // order. Example: old A,B,C and new A,C,D give survivors 2 (A,C) and the order holds; new C,A
    // against old A,B fails at once.
    for (const ModelRow& old : rows_) {
        if (!kept.contains(old.key))
            continue;
        if (survivors >= rows.size() || rows[survivors].key != old.key) {
            ordered = false;
            break;
        }
        ++survivors;
    }
    // The model also resets when old and new are both non-empty but share no key. One reset then
    // replaces removing every row and inserting every row.
    if (!ordered || (survivors == 0 && !rows_.empty() && !rows.empty())) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // After the removal, rows_ holds exactly the survivors in the order of rows[0..survivors), so
    // index i matches in the loop below.
    removeRowsNotIn(kept);
    for (size_t i = 0; i < survivors; ++i) {
        if (sameLook(rows[i], rows_[i]))
            continue;
        // Only survivors are moved here. The tail from survivors onward is moved once, by the
        // insert below.
        rows_[i] = std::move(rows[i]);
        const int row = static_cast<int>(i);
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    if (rows.size() > survivors) {
        // New keys can only follow the survivors, because any new key ahead of one would have
        // broken the order check. They go in as one block at the end.
        beginInsertRows({}, static_cast<int>(survivors), static_cast<int>(rows.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + survivors),
                     std::make_move_iterator(rows.end()));
        endInsertRows();
    }
}

// Runs of gone rows are removed from the last to the first, each with one signal.
void RowsModel::removeRowsNotIn(const QSet<QString>& kept) {
    // Scanning from the end keeps the indices below last valid after each erase. Example: keys
    // A,B,C,D with only A kept remove B..D in a single step.
    int last = static_cast<int>(rows_.size()) - 1;
    while (last >= 0) {
        if (kept.contains(rows_[last].key)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept.contains(rows_[first - 1].key))
            --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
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
    // Columns past the headers are out of range. A row with fewer cells than headers shows empty
    // text in the remaining columns.
    if (!row || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return index.column() < row->cells.size() ? row->cells[index.column()] : QString();
    if (role == Qt::DecorationRole && index.column() == 0 && !row->icon.isNull())
        return row->icon;
    // Bold rows get a default font with bold set. Other rows return nothing, so the view keeps its
    // own font.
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
