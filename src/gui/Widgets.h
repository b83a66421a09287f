// Small building blocks the pages share: named actions, list views over a RowsModel, buttons
// that follow an action, and the refusal box a dialog shows over itself.
#pragma once

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QTreeView>
#include <initializer_list>
#include <string>

namespace gui {

class RowsModel;

QAction* makeAction(QObject* parent, const char* objectName, const QString& text);
// A single-selection list of whole rows, headings shown.
QTreeView* makeListView(RowsModel* model, const char* objectName);
// The key of the selected row; empty when none.
QString selectedKey(const QTreeView* view, const RowsModel& model);
// Selects the row of `key` again after a refresh; a row that went takes the selection with it
// (the view would otherwise select its neighbour, and a second "Delete" would hit that).
void reselect(QTreeView* view, const RowsModel& model, const QString& key);
// A text button that triggers the action and follows its enabled state.
QToolButton* makeButton(QAction* action, const QString& text = {});
// A context menu with these actions (nullptr: a separator) on the widget.
void addContextMenu(QWidget* widget, std::initializer_list<QAction*> actions);

// A refusal shown over `parent` without waiting (object name "messageBox", plain text); the
// dialog behind it stays open.
void showRefusal(QWidget* parent, const std::string& text);

// The "Okay" / "Cancel" row of a dialog: Okay is the default button (the caller connects it to
// its own check), Cancel rejects the dialog.
struct OkayCancel {
    QDialogButtonBox* box;
    QPushButton* okay;
};
OkayCancel makeOkayCancel(QDialog* dialog);

}  // namespace gui
