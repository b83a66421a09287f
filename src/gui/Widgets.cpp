/*
 * Factory helpers the pages share. Each one builds a widget or action, gives it an object name
 * that tests can find, and wires it up. List views work with RowsModel through selectedKey and
 * reselect, so a selection is kept by row key across refreshes.
 */
#include "gui/Widgets.h"

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>

#include "gui/PlainText.h"
#include "gui/models/RowsModel.h"

namespace gui {

QAction* makeAction(QObject* parent, const char* objectName, const QString& text) {
    auto* action = new QAction(text, parent);
    action->setObjectName(objectName);
    return action;
}

QTreeView* makeListView(RowsModel* model, const char* objectName) {
    auto* view = new QTreeView;
    view->setObjectName(objectName);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);  // long lists lay out without measuring every row
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No menu opens by itself. The caller shows one on customContextMenuRequested, for instance
    // through addContextMenu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->header()->setStretchLastSection(true);
    return view;
}

QString selectedKey(const QTreeView* view, const RowsModel& model) {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // Only the first selected row counts. A row index the model no longer holds gives nullptr and
    // so an empty key.
    const ModelRow* row = rows.isEmpty() ? nullptr : model.rowAt(rows.first().row());
    return row ? row->key : QString();
}

void reselect(QTreeView* view, const RowsModel& model, const QString& key) {
    // An empty key means nothing was selected before, so the view's current selection is left
    // alone.
    if (key.isEmpty())
        return;
    const int row = model.rowOfKey(key);
    if (row >= 0) {
        // The current index is set only when the row is not already selected, so a refresh that
        // kept the row selected does not move it again.
        if (!view->selectionModel()->isRowSelected(row))
            view->setCurrentIndex(model.index(row, 0));
        return;
    }
    view->selectionModel()->clear();
}

QToolButton* makeButton(QAction* action, const QString& text) {
    auto* button = new QToolButton;
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setObjectName(action->objectName() + "Button");
    // With no text, the button takes the action wholesale as its default action: caption, icon,
    // enabled state and trigger.
    if (text.isEmpty()) {
        button->setDefaultAction(action);
        return button;
    }
    // Its own caption, the action's state.
    button->setText(text);
    button->setEnabled(action->isEnabled());
    // There is no default action here, so these two connections do its work: a click triggers the
    // action, and the button's enabled state mirrors the action's.
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    return button;
}

void addContextMenu(QWidget* widget, std::initializer_list<QAction*> actions) {
    // The list is copied so the lambda still holds the actions after the initializer list is gone.
    // The actions must outlive the widget, because the menu only borrows them.
    QList<QAction*> list(actions.begin(), actions.end());
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [widget, list](const QPoint& at) {
                         // A new menu is built for each request. exec blocks until the menu
                         // closes, and the menu is destroyed on return without owning the actions.
                         QMenu menu(widget);
                         for (QAction* a : list) {
                             if (a)
                                 menu.addAction(a);
                             else
                                 menu.addSeparator();
                         }
                         // Scroll areas such as list views report the request position in viewport
                         // coordinates, so it is mapped from the viewport rather than from the
                         // widget.
                         auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                         menu.exec((area ? area->viewport() : widget)->mapToGlobal(at));
                     });
}

void showRefusal(QWidget* parent, const std::string& text) {
    // The box is titled with the caption of the parent's top-level window, so parent must not be
    // null.
    auto* box = new QMessageBox(QMessageBox::Information, parent->window()->windowTitle(),
                                plainText(text, kMessageChars), QMessageBox::Ok, parent);
    box->setObjectName("messageBox");
    box->setTextFormat(Qt::PlainText);
    // open returns at once and the box deletes itself when closed, so the caller neither waits for
    // it nor owns it. WindowModal blocks input to the parent's window only.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

OkayCancel makeOkayCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox;
    // AcceptRole does nothing here by itself, because accepted is never connected. Okay's check is
    // left to the caller.
    QPushButton* okay = box->addButton("Okay", QDialogButtonBox::AcceptRole);
    okay->setObjectName("okayButton");
    okay->setDefault(true);
    QPushButton* cancel = box->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return {box, okay};
}

}  // namespace gui
