// The eight rights boxes of a permission string ("Read", "Write", "Delete", "Append", "Make",
// "List", "Delete", sub-directories) with their two shortcuts: the first "All" box sets Read,
// Write, Delete and Append (unchecked: Read alone of those), the second Make, List, Delete and
// the sub-directory box (unchecked: List alone of those). Every change the owner makes emits
// the new string; set() shows a string without emitting.
#pragma once

#include <QCheckBox>
#include <QWidget>
#include <array>

#include "accounts/PermissionString.h"

namespace gui {

class PermissionBoxes : public QWidget {
    Q_OBJECT
public:
    struct Captions {
        QString subDirs = "Sub dirs";
        QString allRead = "All/Read";
        QString allList = "All/List";
    };
    explicit PermissionBoxes(const Captions& captions, QWidget* parent = nullptr);

    void set(const accounts::PermissionString& perm);
    accounts::PermissionString permission() const;

    // In position order R W D A M L S K.
    QCheckBox* box(int position) const { return boxes_[static_cast<size_t>(position)]; }
    QCheckBox* allRead() const { return allRead_; }
    QCheckBox* allList() const { return allList_; }

Q_SIGNALS:
    void changed(const QString& perm);

private:
    void showAllBoxes();
    void setQuietly(QCheckBox* box, bool on);
    void emitChanged();

    std::array<QCheckBox*, 8> boxes_{};
    QCheckBox* allRead_;
    QCheckBox* allList_;
};

}  // namespace gui
