/*
 * Keeps a copy of the directory entries and shows them in a list. The selected entry's directory
 * and rights can be changed through a folder chooser and the permission boxes. Each change builds
 * a whole new list and passes it to apply, which calls the write callback first and only on
 * success stores the list and refreshes the view. The model, the action states and the boxes are
 * all rebuilt from entries_, so callers set the list with setEntries and read it back with
 * entries.
 */
#include "gui/pages/DirEntriesPanel.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AccountAdmin.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"
#include "platform/DrivePath.h"

namespace gui {

DirEntriesPanel::DirEntriesPanel(const PermissionBoxes::Captions& captions, QWidget* parent)
    : QWidget(parent), model_({"Directory", "Permissions"}) {
    // The default chooser is a folder dialog opened at the given path; an empty result means the
    // user cancelled.
    chooseDirectory = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, "Choose a directory", start);
    };
    list_ = makeListView(&model_, "dirEntryList");
    list_->setColumnWidth(0, 320);
    boxes_ = new PermissionBoxes(captions);
    boxes_->setObjectName("entryBoxes");
    auto* add = makeAction(this, "addEntryAction", "Add");
    edit_ = makeAction(this, "editEntryAction", "Edit");
    remove_ = makeAction(this, "removeEntryAction", "Remove");
    explore_ = makeAction(this, "exploreEntryAction", "Explore");
    connect(add, &QAction::triggered, this, &DirEntriesPanel::add);
    connect(edit_, &QAction::triggered, this, &DirEntriesPanel::edit);
    connect(remove_, &QAction::triggered, this, &DirEntriesPanel::remove);
    connect(explore_, &QAction::triggered, this, &DirEntriesPanel::explore);
    connect(list_, &QTreeView::doubleClicked, this, &DirEntriesPanel::edit);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DirEntriesPanel::showSelected);
    // A change of rights edits a copy of the list at the selected row, so a refused write leaves
    // entries_ as it was.
    connect(boxes_, &PermissionBoxes::changed, this, [this](const QString& perm) {
        const int i = selected();
        if (i < 0)
            return;
        std::vector<accounts::DirEntry> next = entries_;
        next[static_cast<size_t>(i)].perm = perm.toStdString();
        apply(std::move(next));
    });
    addContextMenu(list_, {add, edit_, remove_, explore_});

    auto* buttons = new QHBoxLayout;
    for (QAction* a : {add, edit_, remove_, explore_})
        buttons->addWidget(makeButton(a, a->text()));
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    layout->addWidget(boxes_);
    refresh();
}

void DirEntriesPanel::setEntries(std::vector<accounts::DirEntry> entries) {
    entries_ = std::move(entries);
    refresh();
}

int DirEntriesPanel::selected() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void DirEntriesPanel::select(int index) {
    if (index >= 0 && index < model_.rowCount())
        list_->setCurrentIndex(model_.index(index, 0));
}

void DirEntriesPanel::refresh() {
    const int keep = selected();
    std::vector<ModelRow> rows;
    for (size_t i = 0; i < entries_.size(); ++i)
        rows.push_back(ModelRow{QString::number(i) + ":" + byteKey(entries_[i].dir),
                                {plainText(entries_[i].dir), plainText(entries_[i].perm)}});
    model_.setRows(std::move(rows));
    // Selection is restored by row number, not by key. After removing the last of three entries,
    // keep is 2 but the list has 2 rows, so nothing is selected.
    if (keep >= 0 && keep < static_cast<int>(entries_.size()))
        select(keep);
    showSelected();
}

void DirEntriesPanel::showSelected() {
    const int i = selected();
    const bool any = i >= 0;
    edit_->setEnabled(any);
    remove_->setEnabled(any);
    explore_->setEnabled(any);
    boxes_->setEnabled(any);
    // With nothing selected, the boxes are disabled and show an empty rights string.
    boxes_->set(any ? entries_[static_cast<size_t>(i)].perm : std::string());
}

bool DirEntriesPanel::apply(std::vector<accounts::DirEntry> entries) {
    // Without a write callback, every list is taken as it is.
    if (write_) {
        if (const auto refusal = write_(entries)) {
            showRefusal(this, *refusal);
            showSelected();  // the boxes show the stored rights again
            return false;
        }
    }
    entries_ = std::move(entries);
    refresh();
    return true;
}

void DirEntriesPanel::add() {
    const QString dir = chooseDirectory(QString());
    if (dir.isEmpty())
        return;
    std::vector<accounts::DirEntry> next = entries_;
    next.push_back({app::homeDirFromTyped(dir.toStdString()), accounts::kNewEntryPermission});
    // The new entry is last, so it is selected after a successful write.
    if (apply(std::move(next)))
        select(static_cast<int>(entries_.size()) - 1);
}

void DirEntriesPanel::edit() {
    const int i = selected();
    if (i < 0)
        return;
    const std::string old = entries_[static_cast<size_t>(i)].dir;
    // The chooser starts at the entry's local path, or at no path when the stored directory cannot
    // be turned into one.
    const QString start = QString::fromStdString(platform::posixFromDrive(old).value_or(""));
    const QString dir = chooseDirectory(start);
    if (dir.isEmpty())
        return;
    std::vector<accounts::DirEntry> next = entries_;
    next[static_cast<size_t>(i)].dir = app::homeDirFromTyped(dir.toStdString());
    apply(std::move(next));
}

void DirEntriesPanel::remove() {
    const int i = selected();
    if (i < 0)
        return;
    std::vector<accounts::DirEntry> next = entries_;
    next.erase(next.begin() + i);
    apply(std::move(next));
}

void DirEntriesPanel::explore() {
    const int i = selected();
    if (i < 0)
        return;
    const auto posix = platform::posixFromDrive(entries_[static_cast<size_t>(i)].dir);
    // An entry whose directory has no local path is not opened.
    if (posix)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(*posix)));
}

}  // namespace gui
