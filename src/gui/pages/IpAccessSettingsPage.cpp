/*
 * Shows and edits the IP access policy held by owner().ipAccess(): an enable box tied to a
 * setting, two radio buttons for the default mode, and a list of exception rows with "Add", "Edit"
 * and "Remove". load() reads the box and the mode, then calls refresh(), which rebuilds the rows
 * and ends in updateEnabled(). It runs at construction, on each show and on a change to the
 * IpAccess table. Rows are keyed by position and address, and selectedRow() accepts a key only
 * while the table still holds that address at that position. "Add" and "Edit" open a single
 * non-blocking IpAccessDialog whose check writes to the table.
 */
#include "gui/pages/IpAccessSettingsPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

using policy::IpAccessMode;

IpAccessSettingsPage::IpAccessSettingsPage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_({"IP address", "Access", "Notes"}) {
    enable_ = new SettingCheckBox(owner(), config::setting::IpAccess, "Enable IP access");
    enable_->setObjectName("enableIpAccessBox");
    // Toggling the box re-evaluates at once which controls and actions are usable.
    connect(enable_, &QCheckBox::toggled, this, &IpAccessSettingsPage::updateEnabled);
    allow_ = new QRadioButton("Allow all access by default");
    allow_->setObjectName("allowAllRadio");
    block_ = new QRadioButton("Block all access by default");
    block_->setObjectName("blockAllRadio");
    // Only clicked writes the mode, and setChecked never emits clicked, so load() cannot write the
    // mode back.
    connect(allow_, &QRadioButton::clicked, this,
            [this] { owner().ipAccess().chooseMode(IpAccessMode::AllowAll); });
    connect(block_, &QRadioButton::clicked, this,
            [this] { owner().ipAccess().chooseMode(IpAccessMode::BlockAll); });

    list_ = makeListView(&model_, "ipAccessList");
    list_->setColumnWidth(0, 160);
    list_->setColumnWidth(1, 80);
    add_ = makeAction(this, "addAction", "Add");
    edit_ = makeAction(this, "editAction", "Edit");
    remove_ = makeAction(this, "removeAction", "Remove");
    connect(add_, &QAction::triggered, this, &IpAccessSettingsPage::add);
    connect(edit_, &QAction::triggered, this, &IpAccessSettingsPage::edit);
    connect(remove_, &QAction::triggered, this, &IpAccessSettingsPage::remove);
    // edit() checks edit_ itself, so a double-click does nothing while editing is disabled.
    connect(list_, &QTreeView::doubleClicked, this, &IpAccessSettingsPage::edit);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IpAccessSettingsPage::updateEnabled);
    addContextMenu(list_, {add_, edit_, remove_});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(add_));
    buttons->addWidget(makeButton(edit_));
    buttons->addWidget(makeButton(remove_));
    buttons->addStretch();
    auto* group = new QGroupBox("IP Access");
    auto* column = new QVBoxLayout(group);
    column->addWidget(enable_);
    column->addWidget(allow_);
    column->addWidget(block_);
    column->addWidget(list_, 1);
    column->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    load();
}

void IpAccessSettingsPage::tableChanged(app::Table table) {
    if (table == app::Table::IpAccess)
        load();
}

// Reloading on each show means the page always opens with the stored values, even if they changed
// while it was hidden.
void IpAccessSettingsPage::showEvent(QShowEvent* event) {
    load();
    Page::showEvent(event);
}

void IpAccessSettingsPage::load() {
    enable_->load();
    const IpAccessMode mode = owner().ipAccess().mode();
    {
        // Neither mode stored: neither shown chosen.
        const QSignalBlocker a(allow_), b(block_);
        // An auto-exclusive button that is checked refuses to be unchecked, so exclusivity is
        // lifted while both are set. For mode None both then end up unchecked. The blockers keep
        // the toggled signals quiet meanwhile.
        allow_->setAutoExclusive(false);
        block_->setAutoExclusive(false);
        allow_->setChecked(mode == IpAccessMode::AllowAll);
        block_->setChecked(mode == IpAccessMode::BlockAll);
        allow_->setAutoExclusive(true);
        block_->setAutoExclusive(true);
    }
    refresh();
}

void IpAccessSettingsPage::refresh() {
    // The key is taken before setRows, which drops the selection, and reselect restores it.
    const QString keep = selectedKey(list_, model_);
    const policy::IpAccessTable& table = owner().ipAccess();
    std::vector<ModelRow> rows;
    rows.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const policy::IpAccessRow& row = table.at(i);
        // The same address may be listed twice: the key holds the position too.
        rows.push_back(ModelRow{QString::number(i) + ':' + byteKey(row.ip),
                                {plainText(row.ip), plainText(row.access), plainText(row.notes)}});
    }
    model_.setRows(std::move(rows));
    reselect(list_, model_, keep);
    updateEnabled();
}

void IpAccessSettingsPage::updateEnabled() {
    const bool on = enable_->isChecked();
    // "Add" also needs a chosen mode: with mode None it stays disabled even while the box is on.
    const bool mode = owner().ipAccess().mode() != IpAccessMode::None;
    allow_->setEnabled(on);
    block_->setEnabled(on);
    // The whole list greys out while IP access is off.
    list_->setEnabled(on);
    add_->setEnabled(on && mode);
    const bool selected = on && selectedRow().has_value();
    edit_->setEnabled(selected);
    remove_->setEnabled(selected);
}

std::optional<size_t> IpAccessSettingsPage::selectedRow() {
    const QString key = selectedKey(list_, model_);
    if (key.isEmpty())
        return std::nullopt;
    // For a key such as "2:abc", section 0 gives position 2 and section(':', 1) gives "abc". That
    // second call takes every section from 1 to the end, so any colon inside the byte key
    // survives. A key that is not a number converts to 0.
    const size_t index = key.section(':', 0, 0).toULongLong();
    const policy::IpAccessTable& table = owner().ipAccess();
    // If the table shrank or moved entries since the last refresh, the key no longer matches and
    // nothing counts as selected.
    if (index >= table.size() || byteKey(table.at(index).ip) != key.section(':', 1))
        return std::nullopt;
    return index;
}

void IpAccessSettingsPage::add() {
    // add() is public and can be called directly, so it checks the action's enabled state itself.
    if (!add_->isEnabled())
        return;
    // Only one dialog is open at a time; the earlier one is closed and, since it deletes itself on
    // close, dialog_ goes null.
    if (dialog_)
        dialog_->close();
    dialog_ = new IpAccessDialog(
        {}, {},
        [this](const std::string& ip, const std::string& comment) {
            // The table decides: it returns a refusal text that keeps the dialog open, or nothing
            // once the entry is added.
            return owner().ipAccess().addEntry(ip, comment);
        },
        this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->open();
}

void IpAccessSettingsPage::edit() {
    const auto index = selectedRow();
    if (!index || !edit_->isEnabled())
        return;
    // row is a copy taken by value, so the lambda still knows what the entry was after the table
    // changes.
    const policy::IpAccessRow row = owner().ipAccess().at(*index);
    if (dialog_)
        dialog_->close();
    dialog_ = new IpAccessDialog(
        QString::fromStdString(row.ip), QString::fromStdString(row.notes),
        [this, row](const std::string& ip, const std::string& comment) -> policy::Refusal {
            // The list may have changed meanwhile: edit the entry by what it was.
            policy::IpAccessTable& table = owner().ipAccess();
            // The first row equal to the copy is edited wherever it now sits; for example, an
            // entry that moved from position 2 to 0 is found at 0. If no row matches, nothing is
            // edited and the dialog accepts and closes.
            for (size_t i = 0; i < table.size(); ++i)
                if (table.at(i) == row)
                    return table.editEntry(i, ip, comment);
            return std::nullopt;
        },
        this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->open();
}

void IpAccessSettingsPage::remove() {
    // The row is removed at once, with no confirmation, and only after selectedRow() has matched
    // its position and address.
    if (const auto index = selectedRow(); index && remove_->isEnabled())
        owner().ipAccess().removeEntry(*index);
}

}  // namespace gui
