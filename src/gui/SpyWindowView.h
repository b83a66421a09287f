// The spy windows: one top-level window (its own task-bar entry) per spy window of the owner's
// SpyWindows, showing its caption and transcript, with "Save log" and the choice "Kick"/"Ban"
// with "Perform". Closing one ends its watch; the owner reuses it later. The set lives with
// the main window and follows the owner's calls to open a window and append a line.
#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/FtpSrvT.h"

namespace app {
class Owner;
}

namespace gui {

class SpyWindowView : public QWidget {
    Q_OBJECT
public:
    SpyWindowView(app::Owner& owner, size_t index);

    // Caption and transcript again from the owner's window (opened or reused).
    void reload();
    void appendLine(const std::string& line);

    QPlainTextEdit* transcript() const { return transcript_; }
    QComboBox* action() const { return action_; }
    void saveLog();
    void perform();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    app::Owner& owner_;
    size_t index_;
    QPlainTextEdit* transcript_;
    QComboBox* action_;
};

class SpyWindowViews {
public:
    explicit SpyWindowViews(app::Owner& owner) : owner_(owner) {}
    ~SpyWindowViews();

    void open(engine::SessionIdType session);
    void appendLine(engine::SessionIdType session, const std::string& line);
    // The view of the owner's window `index`, if it was ever shown.
    SpyWindowView* view(size_t index) const;
    size_t size() const { return views_.size(); }

private:
    app::Owner& owner_;
    std::vector<std::unique_ptr<SpyWindowView>> views_;
};

}  // namespace gui
