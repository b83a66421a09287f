/*
 * Shows the owner's news items as rows of a three-column model and acts on the selected item
 * through four actions that the tool buttons and the context menu share. refresh() rebuilds every
 * row from owner().news(), keys each row by its title's bytes, restores the earlier selection by
 * that key and re-enables the actions. It runs at construction, on a change to the News table and
 * on every 60th status tick, so relative dates stay current. Actions never touch the model; they
 * look the item up again by key and ask the news store to change it.
 */
#include "gui/pages/HomePage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"
#include "gui/pages/InformationDialog.h"

namespace gui {

namespace {

// The date column says "Today"/"Yesterday": read it again now and then.
constexpr int kDateRefreshTicks = 60;
// A description is shown whole in its dialog, up to this many characters.
constexpr int kLongText = 20000;

// The page owns the action, so Qt deletes it with the page; the object name lets the action be
// found by name.
QAction* action(QWidget* owner, const char* name, const char* text) {
    auto* a = new QAction(text, owner);
    a->setObjectName(name);
    return a;
}

}  // namespace

HomePage::HomePage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_({"Title", "Description", "Date"}) {
    list_ = new QTreeView;
    list_->setObjectName("newsList");
    list_->setModel(&model_);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A custom policy makes the view emit customContextMenuRequested, and the handler below builds
    // the menu from the same four actions the buttons use.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the last section not stretching, only Description (column 1) takes the spare width,
    // while Title and Date start at 180 and 150 pixels.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    list_->setColumnWidth(0, 180);
    list_->setColumnWidth(2, 150);

    view_ = action(this, "viewAction", "View");
    markRead_ = action(this, "markReadAction", "Mark as read");
    markUnread_ = action(this, "markUnreadAction", "Mark as unread");
    delete_ = action(this, "deleteAction", "Delete");
    connect(view_, &QAction::triggered, this, &HomePage::view);
    connect(markRead_, &QAction::triggered, this, &HomePage::markRead);
    connect(markUnread_, &QAction::triggered, this, &HomePage::markUnread);
    connect(delete_, &QAction::triggered, this, &HomePage::remove);
    // view() acts on the selected row, not on the index the double-click reports.
    connect(list_, &QTreeView::doubleClicked, this, &HomePage::view);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HomePage::updateActions);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu lives on the stack: exec() blocks until it closes, and the menu is destroyed
        // when the lambda returns, while the page-owned actions survive.
        QMenu menu(this);
        menu.addActions({view_, markRead_, markUnread_, delete_});
        // The request gives a point in viewport coordinates, so it is mapped from the viewport
        // rather than from the tree view itself.
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    auto* buttons = new QHBoxLayout;
    // setDefaultAction ties each button's text and enabled state to its action, so updateActions()
    // drives the buttons and the menu together.
    for (QAction* a : {view_, markRead_, markUnread_, delete_}) {
        auto* button = new QToolButton;
        button->setDefaultAction(a);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(button);
    }
    buttons->addStretch();

    auto* panel = new QGroupBox("Information");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(list_);
    panelLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);

    refresh();
}

void HomePage::tableChanged(app::Table table) {
    if (table == app::Table::News)
        refresh();
}

void HomePage::statusTick() {
    // ticks_ counts every call; only the 60th, 120th and so on rebuild the rows, which lets a date
    // shown as "Today" turn into "Yesterday" without any table change.
    if (++ticks_ % kDateRefreshTicks == 0)
        refresh();
}

void HomePage::refresh() {
    // The key must be read before setRows replaces the rows, because replacing them drops the
    // view's selection.
    const QString keep = selectedKey();
    const config::NewsList& news = owner().news();
    std::vector<ModelRow> rows;
    rows.reserve(news.items().size());
    for (const config::NewsItem& item : news.items()) {
        // The third field carries the item's unread flag into the row along with the key and the
        // three plain-text cells.
        rows.push_back(ModelRow{
            byteKey(item.title),
            {plainText(item.title), plainText(item.description), plainText(news.displayDate(item))},
            item.unread});
    }
    model_.setRows(std::move(rows));
    reselect(list_, model_, keep);
    // Runs after reselect because the selection may now point at another item, or the same item
    // may have changed its read state.
    updateActions();
}

QString HomePage::selectedKey() const {
    return gui::selectedKey(list_, model_);
}

void HomePage::updateActions() {
    const QString key = selectedKey();
    // An empty key means nothing is selected, and find can still return null when the item is
    // gone. At most one of the two mark actions is enabled: an unread item enables only "Mark as
    // read", a read one only "Mark as unread".
    const config::NewsItem* item = key.isEmpty() ? nullptr : owner().news().find(keyBytes(key));
    view_->setEnabled(item);
    delete_->setEnabled(item);
    markRead_->setEnabled(item && item->unread);
    markUnread_->setEnabled(item && !item->unread);
}

void HomePage::view() {
    const QString key = selectedKey();
    const config::NewsItem* item = key.isEmpty() ? nullptr : owner().news().find(keyBytes(key));
    if (!item)
        return;
    owner().news().stopFlashing();
    // Only one dialog is open at a time. Closing a visible dialog rejects it, which emits
    // finished, so the item shown in the earlier dialog is marked read before the new one opens.
    if (dialog_)
        dialog_->close();
    dialog_ =
        new InformationDialog(plainText(item->title), plainText(owner().news().displayDate(*item)),
                              plainText(item->description, kLongText), this);
    // The dialog deletes itself once closed, and dialog_, being a QPointer, then reads as null.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the dialog, however it is closed, marks the item as read.
    connect(dialog_, &QDialog::finished, this,
            [this, key] { owner().news().markRead(keyBytes(key)); });
    // open() shows the dialog window-modal without blocking, so view() returns at once. The lambda
    // above holds its own copy of the key, so the item that was opened is the one marked read even
    // if the selection changes meanwhile.
    dialog_->open();
}

// Each of the three handlers below does nothing without a selection. Otherwise it passes the key's
// bytes to the news store and leaves the model alone.
void HomePage::markRead() {
    const QString key = selectedKey();
    if (!key.isEmpty())
        owner().news().markRead(keyBytes(key));
}

void HomePage::markUnread() {
    const QString key = selectedKey();
    if (!key.isEmpty())
        owner().news().markUnread(keyBytes(key));
}

void HomePage::remove() {
    const QString key = selectedKey();
    if (!key.isEmpty())
        owner().news().remove(keyBytes(key));
}

}  // namespace gui
