// The settings page "Notifications": the six events ("Action", "Info"); for the selected one
// the boxes "Display popup", "Play sound" and "Execute", each with "Config" and "Test". The
// choices live in settings.ini and are written at every click.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

#include "gui/Page.h"
#include "gui/models/RowsModel.h"
#include "gui/pages/ExecuteDialog.h"
#include "gui/pages/PopupsDialog.h"
#include "notify/NotifySettings.h"

namespace gui {

class NotificationsSettingsPage : public Page {
    Q_OBJECT
public:
    explicit NotificationsSettingsPage(Shell& shell, QWidget* parent = nullptr);

    QTreeView* list() const { return list_; }
    // The event of the selected row; empty when none.
    std::string selectedEvent() const;
    ExecuteDialog* executeDialog() const { return execute_; }
    PopupsDialog* popupsDialog() const { return popups_; }
    // "Config" of "Play sound" after its dialog.
    void chooseSound(const QString& path);

private:
    QWidget* makeChannel(notify::Channel channel, const char* caption, const char* name);
    void showEvent_();
    void setFlag(notify::Channel channel, bool on);
    void configure(notify::Channel channel);
    void test(notify::Channel channel);
    notify::NotifySettings& settings();

    RowsModel model_;
    QTreeView* list_;
    QCheckBox* popup_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QCheckBox* executeBox_ = nullptr;
    std::vector<QWidget*> controls_;
    QPointer<ExecuteDialog> execute_;
    QPointer<PopupsDialog> popups_;
};

}  // namespace gui
