/*
 * Lists the notification events from notify::settingsPageEvents and, for the selected one, shows
 * and edits its popup, sound and execute flags through the owner's notifier settings. Each channel
 * row has a check box, Config and Test, and all of them are disabled and act on nothing while no
 * event is selected. showEvent_ reloads the check boxes from storage after each selection change
 * and each flag change, so a refused change is undone on screen. Config opens the popup appearance
 * dialog, a sound file chooser or the execute dialog, closing an open popup or execute dialog
 * before opening a new one.
 */
#include "gui/pages/NotificationsSettingsPage.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/PopUps.h"
#include "gui/Widgets.h"

namespace gui {

using notify::Channel;

NotificationsSettingsPage::NotificationsSettingsPage(Shell& shell, QWidget* parent)
    : Page(shell, parent), model_({"Action", "Info"}) {
    std::vector<ModelRow> rows;
    for (const notify::EventRow& e : notify::settingsPageEvents())
        rows.push_back(ModelRow{e.name, {e.name, e.description}});
    model_.setRows(std::move(rows));
    list_ = makeListView(&model_, "eventList");
    list_->setColumnWidth(0, 140);
    // showEvent_, with its trailing underscore, is the page's own slot and not QWidget::showEvent.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NotificationsSettingsPage::showEvent_);

    auto* grid = new QGridLayout;
    grid->addWidget(makeChannel(Channel::Popup, "Display popup", "popup"), 0, 0);
    grid->addWidget(makeChannel(Channel::Sound, "Play sound", "sound"), 1, 0);
    grid->addWidget(makeChannel(Channel::Execute, "Execute", "execute"), 2, 0);
    auto* group = new QGroupBox("Notifications");
    auto* column = new QVBoxLayout(group);
    column->addWidget(list_, 1);
    column->addLayout(grid);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // Runs after all three rows exist, so with no selection every control starts disabled.
    showEvent_();
}

notify::NotifySettings& NotificationsSettingsPage::settings() {
    return owner().notifier().settings();
}

QWidget* NotificationsSettingsPage::makeChannel(Channel channel, const char* caption,
                                                const char* name) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString(name) + "Box");
    auto* config = new QPushButton("Config");
    config->setObjectName(QString(name) + "ConfigButton");
    auto* test = new QPushButton("Test");
    test->setObjectName(QString(name) + "TestButton");
    connect(box, &QCheckBox::clicked, this, [this, channel](bool on) { setFlag(channel, on); });
    connect(config, &QPushButton::clicked, this, [this, channel] { configure(channel); });
    connect(test, &QPushButton::clicked, this, [this, channel] { this->test(channel); });
    (channel == Channel::Popup ? popup_ : channel == Channel::Sound ? sound_ : executeBox_) = box;
    // controls_ gathers the box and both buttons of every row so showEvent_ can enable or disable
    // them together.
    controls_.insert(controls_.end(), {box, config, test});

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 1);
    layout->addWidget(config);
    layout->addWidget(test);
    return row;
}

std::string NotificationsSettingsPage::selectedEvent() const {
    // An empty result means no event is selected, and every handler then does nothing.
    return keyBytes(selectedKey(list_, model_));
}

// The selected event's flags; without one the controls are off.
void NotificationsSettingsPage::showEvent_() {
    const std::string event = selectedEvent();
    for (QWidget* w : controls_)
        w->setEnabled(!event.empty());
    // With no event selected, default settings are shown.
    const notify::EventSettings s =
        event.empty() ? notify::EventSettings{} : settings().read(event);
    const QSignalBlocker a(popup_), b(sound_), c(executeBox_);
    popup_->setChecked(s.popup);
    sound_->setChecked(s.sound);
    executeBox_->setChecked(s.execute);
}

void NotificationsSettingsPage::setFlag(Channel channel, bool on) {
    const std::string event = selectedEvent();
    if (event.empty())
        return;
    // setFlag returns an error text, empty on success; a non-empty one is shown to the user.
    const std::string error = settings().setFlag(event, channel, on);
    if (!error.empty())
        owner().desktop().message(error);
    showEvent_();  // what is stored
}

void NotificationsSettingsPage::chooseSound(const QString& path) {
    const std::string event = selectedEvent();
    if (event.empty())
        return;
    // No reload follows, since no check box shows the sound file.
    const std::string error = settings().setSoundFile(event, path.toStdString());
    if (!error.empty())
        owner().desktop().message(error);
}

void NotificationsSettingsPage::configure(Channel channel) {
    const std::string event = selectedEvent();
    if (event.empty())
        return;
    if (channel == Channel::Popup) {
        // An open popup dialog is closed first, so a second click does not leave two of them.
        if (popups_)
            popups_->close();
        popups_ = new PopupsDialog(popupAppearance(owner().settings().popup), this);
        popups_->setAttribute(Qt::WA_DeleteOnClose);
        // The lambda captures this dialog's pointer, so it stores this dialog's appearance even
        // after popups_ points to a newer one.
        connect(popups_, &QDialog::accepted, this, [this, dialog = popups_.data()] {
            storePopupAppearance(owner(), dialog->appearance());
        });
        // open() shows the dialog window-modal and returns at once.
        popups_->open();
    } else if (channel == Channel::Sound) {
        const QString current =
            QString::fromStdString(notify::localPath(settings().read(event).soundFile));
        const QString chosen =
            QFileDialog::getOpenFileName(this, "Play sound", current, "Wav file (*.wav)");
        if (!chosen.isEmpty())
            chooseSound(chosen);
    } else {
        if (execute_)
            execute_->close();
        // The execute dialog gets the settings and the event itself; the page keeps nothing from
        // its result.
        execute_ = new ExecuteDialog(settings(), event, this);
        execute_->setAttribute(Qt::WA_DeleteOnClose);
        execute_->open();
    }
}

void NotificationsSettingsPage::test(Channel channel) {
    const std::string event = selectedEvent();
    if (event.empty())
        return;
    // Popup is tested without the event; sound and execute are tested for the selected event.
    if (channel == Channel::Popup)
        owner().notifier().testPopup();
    else if (channel == Channel::Sound)
        owner().notifier().testSound(event);
    else
        owner().notifier().testRun(event);
}

}  // namespace gui
