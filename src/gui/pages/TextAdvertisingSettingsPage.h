// The settings page "Text Advertising": the check box, the file with its chooser, the
// template and its variables, the preview, and the Samurize script and web-site buttons.
#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include "gui/Page.h"
#include "gui/SettingControls.h"
#include "gui/models/RowsModel.h"

namespace gui {

class TextAdvertisingSettingsPage : public Page {
    Q_OBJECT
public:
    explicit TextAdvertisingSettingsPage(Shell& shell, QWidget* parent = nullptr);

    void load();
    // The check box's action (as a click runs it).
    void setEnabled(bool on);
    // The file dialog's answer (empty: cancelled).
    void fileChosen(const QString& path);
    // The folder chooser's answer for the Samurize script (empty: cancelled).
    void samurizeFolderChosen(const QString& folder);
    void appendVariable(int row);
    // "Preview": the file as the next tick would write it, in a box (nothing is written).
    void showPreview();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseFile();
    void installScript();
    void storeTemplate();

    QCheckBox* enable_;
    SettingLineEdit* file_;
    QPlainTextEdit* template_;
    RowsModel variables_;
    QTreeView* variablesList_;
};

}  // namespace gui
