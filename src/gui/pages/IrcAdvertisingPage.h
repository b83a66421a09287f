// The page "IRC Advertising": the advertising bot's settings and timer, its channel list,
// account, template and variables, Preview, its channel views, transcript and server log, and
// the send box.
#pragma once

#include "gui/Page.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace gui {

class IrcViews;
class SettingCheckBox;
class SettingLineEdit;

class IrcAdvertisingPage : public Page {
    Q_OBJECT
public:
    explicit IrcAdvertisingPage(Shell& shell, QWidget* parent = nullptr);
    ~IrcAdvertisingPage() override;

    void tableChanged(app::Table table) override;
    void ircStateChanged(app::IrcBot bot) override;
    void ircLogLine(app::IrcBot bot, const std::string& line) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* settingsBox();
    QWidget* listsBox();
    void load();
    void fillChannels();
    void fillAccounts();
    void loadTemplate();
    void addChannel();
    void editChannel();
    void send();

    std::vector<SettingLineEdit*> fields_;
    std::vector<SettingCheckBox*> boxes_;
    SettingLineEdit* minutes_;
    QListWidget* channels_;
    QComboBox* account_;
    QPlainTextEdit* template_;
    IrcViews* views_;
    QPlainTextEdit* transcript_;
    QPlainTextEdit* serverLog_;
    QLineEdit* sendBox_;
    bool loadingTemplate_ = false;
};

}  // namespace gui
