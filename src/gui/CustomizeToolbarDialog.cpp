/*
 * Builds the toolbar editor from two list widgets whose items carry a button id under
 * Qt::UserRole: fill() puts the given ids on the right and the catalogue buttons they lack on the
 * left, in catalogue order. add(), remove() and move() take items between or within the lists,
 * each ending with updateButtons(), which enables a push button only when its action has a row to
 * act on. chosen() reads the right list's ids back in their order.
 */
#include "gui/CustomizeToolbarDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/ToolbarButtons.h"
#include "gui/Widgets.h"

namespace gui {

namespace {

// The id under Qt::UserRole is what chosen() and remove() read back; icon and text only display.
QListWidgetItem* itemFor(const ToolbarButton& button) {
    auto* item = new QListWidgetItem(button.icon, button.text);
    item->setData(Qt::UserRole, button.id);
    return item;
}

QPushButton* pushButton(const char* objectName, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    return b;
}

}  // namespace

CustomizeToolbarDialog::CustomizeToolbarDialog(const QStringList& current, QWidget* parent)
    : QDialog(parent),
      available_(new QListWidget),
      onToolbar_(new QListWidget),
      add_(pushButton("addButton", "Add ->")),
      remove_(pushButton("removeButton", "<- Remove")),
      up_(pushButton("upButton", "Move up")),
      down_(pushButton("downButton", "Move down")) {
    setObjectName("customizeToolbarDialog");
    setWindowTitle("Customize toolbar");
    available_->setObjectName("availableList");
    onToolbar_->setObjectName("toolbarList");
    // Reset stays a local pointer because updateButtons() never changes its state.
    QPushButton* reset = pushButton("resetButton", "Reset");

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {add_, remove_, up_, down_, reset})
        middle->addWidget(b);
    middle->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Available buttons:"), 0, 0);
    grid->addWidget(new QLabel("Toolbar buttons:"), 0, 2);
    grid->addWidget(available_, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(onToolbar_, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    const OkayCancel row = makeOkayCancel(this);
    layout->addWidget(row.box);
    connect(row.okay, &QPushButton::clicked, this, &QDialog::accept);

    connect(add_, &QPushButton::clicked, this, &CustomizeToolbarDialog::add);
    connect(remove_, &QPushButton::clicked, this, &CustomizeToolbarDialog::remove);
    connect(up_, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { move(1); });
    connect(reset, &QPushButton::clicked, this, &CustomizeToolbarDialog::reset);
    // A double-click acts on the current row, which the press before it has set.
    connect(available_, &QListWidget::itemDoubleClicked, this, &CustomizeToolbarDialog::add);
    connect(onToolbar_, &QListWidget::itemDoubleClicked, this, &CustomizeToolbarDialog::remove);
    connect(available_, &QListWidget::currentRowChanged, this,
            &CustomizeToolbarDialog::updateButtons);
    connect(onToolbar_, &QListWidget::currentRowChanged, this,
            &CustomizeToolbarDialog::updateButtons);
    fill(current);
    resize(660, 440);  // every page's button in view without scrolling
}

void CustomizeToolbarDialog::fill(const QStringList& ids) {
    available_->clear();
    onToolbar_->clear();
    // Ids that findToolbarButton does not know are dropped, and a repeated id gives two rows.
    for (const QString& id : ids)
        if (const ToolbarButton* button = findToolbarButton(id))
            onToolbar_->addItem(itemFor(*button));
    // The left list keeps catalogue order, which remove() relies on to find an item's place.
    for (const ToolbarButton& button : toolbarCatalogue())
        if (!ids.contains(button.id))
            available_->addItem(itemFor(button));
    updateButtons();
}

QStringList CustomizeToolbarDialog::chosen() const {
    QStringList ids;
    for (int row = 0; row < onToolbar_->count(); ++row)
        ids << onToolbar_->item(row)->data(Qt::UserRole).toString();
    return ids;
}

// Added after the selected toolbar button, or at the end.
void CustomizeToolbarDialog::add() {
    const int from = available_->currentRow();
    if (from < 0)
        return;
    // With three toolbar rows and row 1 selected, the item goes to row 2; with none selected, it
    // goes to row 3, the end.
    const int at =
        onToolbar_->currentRow() < 0 ? onToolbar_->count() : onToolbar_->currentRow() + 1;
    onToolbar_->insertItem(at, available_->takeItem(from));
    onToolbar_->setCurrentRow(at);
    updateButtons();
}

// Back to the offered list in its catalogue place, so the left list keeps one order.
void CustomizeToolbarDialog::remove() {
    const int from = onToolbar_->currentRow();
    if (from < 0)
        return;
    QListWidgetItem* item = onToolbar_->takeItem(from);
    const QString id = item->data(Qt::UserRole).toString();
    // Walks the catalogue up to the removed id, moving past each left-list item that matches in
    // order. With catalogue A,B,C,D, a left list of A,D and C removed: A matches item 0 so at
    // becomes 1, B does not match D, and C stops the walk, giving A,C,D.
    int at = 0;
    for (const ToolbarButton& button : toolbarCatalogue()) {
        if (button.id == id)
            break;
        if (at < available_->count() && available_->item(at)->data(Qt::UserRole) == button.id)
            ++at;
    }
    available_->insertItem(at, item);
    available_->setCurrentRow(at);
    updateButtons();
}

void CustomizeToolbarDialog::move(int step) {
    const int from = onToolbar_->currentRow();
    const int to = from + step;
    // Also stops a move past either end: row 0 moved up gives to = -1.
    if (from < 0 || to < 0 || to >= onToolbar_->count())
        return;
    onToolbar_->insertItem(to, onToolbar_->takeItem(from));
    onToolbar_->setCurrentRow(to);
    updateButtons();
}

void CustomizeToolbarDialog::reset() {
    // Refills both lists from the ids parsed out of kToggleButton, discarding every unsaved
    // change.
    fill(parseToolbarButtons(kToggleButton));
}

void CustomizeToolbarDialog::updateButtons() {
    const int row = onToolbar_->currentRow();
    add_->setEnabled(available_->currentRow() >= 0);
    remove_->setEnabled(row >= 0);
    up_->setEnabled(row > 0);
    // Down is enabled only when a row follows the selected one.
    down_->setEnabled(row >= 0 && row + 1 < onToolbar_->count());
}

}  // namespace gui
