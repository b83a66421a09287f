/*
 * Shows the startup settings as SettingCheckBox controls bound to setting ids, plus a box for
 * starting with the desktop session that the owner reads and writes directly. load refreshes every
 * box from the stored state on construction, on each show and after each click on the desktop box.
 */
#include "gui/pages/GeneralSettingsPage.h"

#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/Owner.h"

namespace gui {

using namespace config::setting;

GeneralSettingsPage::GeneralSettingsPage(Shell& shell, QWidget* parent) : Page(shell, parent) {
    // Each box made here is kept in boxes_, so load reaches all of them.
    const auto box = [this](Id id, const char* objectName, const char* caption) {
        auto* b = new SettingCheckBox(owner(), id, caption);
        b->setObjectName(objectName);
        boxes_.push_back(b);
        return b;
    };
    loadWithWindows_ = new QCheckBox("Load with windows");
    loadWithWindows_->setObjectName("loadWithWindowsBox");
    loadWithWindows_->setToolTip("Start the program when you log in to the desktop");
    connect(loadWithWindows_, &QCheckBox::clicked, this, [this](bool on) {
        owner().setLoadWithWindows(on);  // a failure is shown by the owner
        // Reloading after the write sets the box to what the owner now reports, so a failed write
        // flips the tick back.
        load();
    });

    auto* group = new QGroupBox("General");
    auto* column = new QVBoxLayout(group);
    column->addWidget(box(StartOnLoad, "startOnLoadBox", "Start server on load"));
    column->addWidget(loadWithWindows_);
    column->addWidget(
        box(MinimizeOnLoad, "minimizeWithWindowsBox", "Minimize on load with windows"));
    column->addWidget(box(MinOnLoad, "minimizeOnLoadBox", "Minimize on load"));
    column->addWidget(box(PlaceOnLoad, "placeOnLoadBox", "Load last placement"));
    column->addWidget(box(CheckForUpdate, "checkForUpdatesBox", "Check for updates on load"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    load();
}

void GeneralSettingsPage::showEvent(QShowEvent* event) {
    load();
    Page::showEvent(event);
}

void GeneralSettingsPage::load() {
    for (SettingCheckBox* b : boxes_)
        b->load();
    // The box's signals are blocked while it is set from the owner's state.
    const QSignalBlocker block(loadWithWindows_);
    loadWithWindows_->setChecked(owner().loadWithWindows());
}

}  // namespace gui
