// A table model over a snapshot of one of the owner's tables: the page copies the rows it
// shows at each refresh, so the view never reads a table the core has changed since. Rows
// carry a key (the item's identity) so that a selection survives a refresh.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QSet>
#include <QStringList>
#include <vector>

namespace gui {

struct ModelRow {
    QString key;
    QStringList cells;
    bool bold = false;
    QIcon icon = {};  // beside the first column; none when null
};

class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowsModel(QStringList headers, QObject* parent = nullptr);

    // Replaces every row. Rows whose key went are removed, new rows at the end inserted and
    // changed ones redrawn; only keys in another order reset the model.
    void setRows(std::vector<ModelRow> rows);
    const ModelRow* rowAt(int row) const;
    int rowOfKey(const QString& key) const;  // -1 when absent

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void removeRowsNotIn(const QSet<QString>& kept);

    QStringList headers_;
    std::vector<ModelRow> rows_;
};

}  // namespace gui
