// One IRC bot's channel views in the window: a tab per view with its transcript and its user
// list, kept in step with the bot's ChannelViews, and the tab shown is the bot's active view.
// Peer text is shown as plain text; transcripts keep their newest lines.
#pragma once

#include <QTabWidget>
#include <vector>

#include "irc/ChannelViews.h"

class QListWidget;
class QMenu;
class QPlainTextEdit;

namespace gui {

// A read-only, plain-text line view that keeps its newest `maxLines`.
QPlainTextEdit* makeLineView(const char* objectName, int maxLines = irc::kMaxTranscriptLines);
void appendLine(QPlainTextEdit* view, const std::string& line);

class IrcViews : public QTabWidget {
    Q_OBJECT
public:
    // Takes over views.OnChanged; `transcriptMenu` is offered on every transcript.
    IrcViews(irc::ChannelViews& views, QMenu* transcriptMenu, QWidget* parent = nullptr);
    ~IrcViews() override;

private:
    struct Tab {
        QPlainTextEdit* transcript;
        QListWidget* users;
    };
    void add(size_t view);
    void fillUsers(size_t view);
    void fillTranscript(size_t view);
    void changed(irc::ChannelViews::Change change, size_t view);

    irc::ChannelViews& views_;
    QMenu* menu_;
    std::vector<Tab> tabs_;
};

}  // namespace gui
