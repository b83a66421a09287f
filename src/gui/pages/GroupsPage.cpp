/*
 * Switches one stack between the group list (index 0) and an editor for a single group (index 1).
 * editGroup stores the group's name in previousName_, loads its directory entries from the groups
 * file and shows the editor. The entries panel writes every directory change at once under that
 * stored name. Save renames the group from previousName_ to the typed name and returns to the
 * list. New and delete go straight to the owner's account administration, and refresh rebuilds the
 * list while keeping the selection.
 */
#include "gui/pages/GroupsPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "accounts/GroupTable.h"
#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

GroupsPage::GroupsPage(Shell& shell, QWidget* parent) : Page(shell, parent), model_({"Name"}) {
    // Returns nothing when the dialog is cancelled; an accepted empty text is still passed on to
    // newGroup.
    askName = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, "Add new group", "Group name", QLineEdit::Normal, {}, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    list_ = makeListView(&model_, "groupList");
    QAction* add = makeAction(this, "newGroupAction", "New group");
    QAction* edit = makeAction(this, "editGroupAction", "Edit group");
    QAction* del = makeAction(this, "deleteGroupAction", "Delete group");
    needSelection_ = {edit, del};
    connect(add, &QAction::triggered, this, &GroupsPage::newGroup);
    connect(edit, &QAction::triggered, this, &GroupsPage::editGroup);
    connect(del, &QAction::triggered, this, &GroupsPage::deleteGroup);
    connect(list_, &QTreeView::doubleClicked, this, &GroupsPage::editGroup);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GroupsPage::updateActions);
    addContextMenu(list_, {add, edit, del});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(add, "New"));
    buttons->addWidget(makeButton(edit, "Edit"));
    buttons->addWidget(makeButton(del, "Delete"));
    buttons->addStretch();
    auto* listBox = new QGroupBox("Groups");
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(list_);
    listLayout->addLayout(buttons);

    name_ = new QLineEdit;
    name_->setObjectName("groupNameField");
    name_->setMaxLength(250);
    entries_ = new DirEntriesPanel({"Subdir", "All/Read", "All/List"});
    // Directory changes are saved under previousName_, the name the group had when the editor
    // opened, not the name being typed.
    entries_->setWrite([this](const std::vector<accounts::DirEntry>& dirs) {
        std::optional<std::string> refusal;
        const app::AdminOutcome o = owner().accountAdmin().setGroupDirs(previousName_, dirs);
        if (!o.done)
            refusal = o.message;
        return refusal;
    });
    auto* save = new QPushButton("Save");
    save->setObjectName("saveGroupButton");
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancelGroupButton");
    connect(save, &QPushButton::clicked, this, &GroupsPage::saveGroup);
    connect(cancel, &QPushButton::clicked, this, &GroupsPage::cancelGroup);
    QAction* done = makeAction(this, "doneGroupAction", "Done");
    connect(done, &QAction::triggered, this, &GroupsPage::saveGroup);
    auto* editorBox = new QGroupBox("Group");
    addContextMenu(editorBox, {done});
    auto* form = new QFormLayout;
    form->addRow("Name", name_);
    auto* editorButtons = new QHBoxLayout;
    editorButtons->addStretch();
    editorButtons->addWidget(save);
    editorButtons->addWidget(cancel);
    auto* editorLayout = new QVBoxLayout(editorBox);
    editorLayout->addLayout(form);
    editorLayout->addWidget(entries_, 1);
    editorLayout->addLayout(editorButtons);

    stack_ = new QStackedWidget;
    stack_->addWidget(listBox);
    stack_->addWidget(editorBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stack_);
    refresh();
}

void GroupsPage::tableChanged(app::Table table) {
    if (table == app::Table::Groups)
        refresh();
}

void GroupsPage::refresh() {
    const QString keep = selectedKey(list_, model_);
    std::vector<ModelRow> rows;
    for (const std::string& name : owner().groups().names())
        rows.push_back(ModelRow{byteKey(name), {plainText(name)}});
    model_.setRows(std::move(rows));
    reselect(list_, model_, keep);
    updateActions();
}

void GroupsPage::updateActions() {
    const bool any = list_->selectionModel()->hasSelection();
    for (QAction* a : needSelection_)
        a->setEnabled(any);
}

std::string GroupsPage::selected() const {
    const QString key = selectedKey(list_, model_);
    return key.isEmpty() ? std::string() : keyBytes(key);
}

void GroupsPage::selectGroup(const std::string& name) {
    const int row = model_.rowOfKey(byteKey(name));
    if (row >= 0)
        list_->setCurrentIndex(model_.index(row, 0));
}

void GroupsPage::newGroup() {
    const std::optional<QString> name = askName();
    if (!name)
        return;
    const app::AdminOutcome o = owner().accountAdmin().newGroup(name->toStdString());
    // A refusal without a message is not shown.
    if (!o.done && !o.message.empty())
        showRefusal(this, o.message);
}

void GroupsPage::editGroup() {
    const std::string name = selected();
    if (name.empty())
        return;
    previousName_ = name;
    name_->setText(QString::fromStdString(name));
    // The entries are read from the groups file at the moment the editor opens, not taken from the
    // list model.
    const platform::IniFile groups(owner().files().groups);
    entries_->setEntries(accounts::readGroup(groups, name).dirs);
    stack_->setCurrentIndex(1);
    name_->setFocus();
}

// The entries were already written by the panel, so Save only handles the name. A refusal keeps
// the editor open with the name field focused.
bool GroupsPage::saveGroup() {
    const app::AdminOutcome o =
        owner().accountAdmin().renameGroup(previousName_, name_->text().toStdString());
    if (!o.done) {
        name_->setFocus();
        showRefusal(this, o.message);
        return false;
    }
    stack_->setCurrentIndex(0);
    refresh();
    // The list is refreshed first so that the new name has a row to select.
    selectGroup(name_->text().toStdString());
    return true;
}

void GroupsPage::cancelGroup() {
    // Cancel only returns to the list; directory changes made in the editor have already been
    // written.
    stack_->setCurrentIndex(0);
}

void GroupsPage::deleteGroup() {
    const std::string name = selected();
    if (name.empty())
        return;
    const app::AdminOutcome o = owner().accountAdmin().deleteGroup(name);
    // The list is not refreshed here; it is rebuilt only through tableChanged or refresh.
    if (!o.done)
        showRefusal(this, o.message);
}

}  // namespace gui
