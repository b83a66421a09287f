// The page "IRC Admin": the administration bot's settings, Connect and Disconnect, its channel
// views, its raw log and the send box.
#pragma once

#include "gui/Page.h"

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace gui {

class IrcViews;
class SettingLineEdit;

// The transcripts' menu of both bots' pages: it acts on the administration bot.
QMenu* makeTranscriptMenu(app::Owner& owner, QWidget* parent);

class IrcAdminPage : public Page {
    Q_OBJECT
public:
    explicit IrcAdminPage(Shell& shell, QWidget* parent = nullptr);

    void ircStateChanged(app::IrcBot bot) override;
    void ircLogLine(app::IrcBot bot, const std::string& line) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void send();

    std::vector<SettingLineEdit*> fields_;
    class SettingCheckBox* connectOnStart_;
    QPushButton* connect_;
    QPushButton* disconnect_;
    IrcViews* views_;
    QPlainTextEdit* rawLog_;
    QLineEdit* sendBox_;
};

}  // namespace gui
