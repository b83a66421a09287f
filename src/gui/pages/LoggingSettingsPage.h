// The settings page "Logging": for the simple log and for the raw FTP log, whether lines go to
// the screen and to a file, the file's name and directory, one file or a new file each day,
// and the buttons that open the log or its directory and choose them.
#pragma once

#include <QRadioButton>

#include "gui/Page.h"
#include "gui/SettingControls.h"
#include "logging/ActivityLog.h"

namespace gui {

class LoggingSettingsPage : public Page {
    Q_OBJECT
public:
    explicit LoggingSettingsPage(Shell& shell, QWidget* parent = nullptr);

    // "Choose log file" after its dialog: the folder to the directory, the name to the file.
    void chooseLogFile(logging::ActivityLog::Kind log, const QString& path);
    void chooseLogDirectory(logging::ActivityLog::Kind log, const QString& directory);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Group {
        SettingCheckBox* screen;
        SettingCheckBox* file;
        SettingLineEdit* fileName;
        SettingLineEdit* directory;
        QRadioButton* oneFile;
        QRadioButton* eachDay;
    };
    QWidget* makeGroup(logging::ActivityLog::Kind log);
    Group& group(logging::ActivityLog::Kind log);
    void load();
    void loadMode(logging::ActivityLog::Kind log);
    std::string filePath(logging::ActivityLog::Kind log);

    Group simple_{};
    Group raw_{};
};

}  // namespace gui
