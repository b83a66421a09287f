/*
 * Lists the owner's bans keyed by each ban's text and opens an AddBanDialog for a new ban or the
 * selected one. Actions look the selected text up again in the current ban table. They therefore
 * use positions valid at the time of the action, not those from the last refresh.
 */
#include "gui/pages/BansPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

BansPage::BansPage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_({"User/IP", "Banned by", "Banned on", "Unban on"}) {
    list_ = makeListView(&model_, "banList");
    list_->setColumnWidth(0, 220);
    list_->setColumnWidth(1, 130);
    list_->setColumnWidth(2, 160);

    new_ = makeAction(this, "newBanAction", "New ban");
    edit_ = makeAction(this, "editBanAction", "Edit ban");
    unban_ = makeAction(this, "unbanAction", "Unban now");
    connect(new_, &QAction::triggered, this, &BansPage::newBan);
    connect(edit_, &QAction::triggered, this, &BansPage::editBan);
    connect(unban_, &QAction::triggered, this, &BansPage::unban);
    connect(list_, &QTreeView::doubleClicked, this, &BansPage::editBan);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BansPage::updateActions);
    addContextMenu(list_, {new_, edit_, unban_});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(new_, "New"));
    buttons->addWidget(makeButton(edit_, "Edit"));
    buttons->addWidget(makeButton(unban_, "Unban"));
    buttons->addStretch();
    auto* group = new QGroupBox("Bans");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(list_);
    groupLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    refresh();
}

void BansPage::tableChanged(app::Table table) {
    // Account changes also rebuild the list, and the selected ban is kept by its text.
    if (table == app::Table::Bans || table == app::Table::Accounts)
        refresh();
}

void BansPage::refresh() {
    const QString keep = selectedKey(list_, model_);
    std::vector<ModelRow> rows;
    rows.reserve(owner().bans().size());
    for (const policy::BanRow& ban : owner().bans().rows())
        rows.push_back(ModelRow{byteKey(ban.text),
                                {plainText(ban.text), plainText(ban.bannedBy),
                                 plainText(ban.bannedOn), plainText(ban.unbanOn)}});
    model_.setRows(std::move(rows));
    reselect(list_, model_, keep);
    updateActions();
}

std::optional<std::pair<std::string, size_t>> BansPage::selected() {
    const QString key = selectedKey(list_, model_);
    if (key.isEmpty())
        return std::nullopt;
    // The key decodes back to the ban text, and the first ban with equal text gives the index. A
    // ban removed since the last refresh yields nothing, so edit and unban then do nothing.
    const std::string text = keyBytes(key);
    const policy::BanTable& bans = owner().bans();
    for (size_t i = 0; i < bans.size(); ++i)
        if (bans.at(i).text == text)
            return std::make_pair(text, i);
    return std::nullopt;
}

void BansPage::updateActions() {
    const bool any = list_->selectionModel()->hasSelection();
    edit_->setEnabled(any);
    unban_->setEnabled(any);
}

void BansPage::newBan() {
    openDialog(std::nullopt);
}

void BansPage::editBan() {
    if (const auto ban = selected())
        openDialog(ban->first);
}

void BansPage::unban() {
    if (const auto ban = selected())
        owner().bans().unban(ban->second);
}

void BansPage::openDialog(std::optional<std::string> editing) {
    // At most one dialog stays open; closing the old one deletes it because of WA_DeleteOnClose.
    if (dialog_)
        dialog_->close();
    dialog_ = new AddBanDialog(owner(), std::move(editing), this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->open();
}

}  // namespace gui
