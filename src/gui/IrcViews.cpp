/*
 * Builds one tab per view of an irc::ChannelViews, each a splitter holding a transcript and a user
 * list. The tabs are kept in step through the views' OnChanged hook, which this widget installs
 * and removes again when it is destroyed. Tabs are only ever appended, so tab i always shows view
 * i. Choosing a tab makes that view active, and additions reselect the active view.
 */
#include "gui/IrcViews.h"

#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>

#include "gui/PlainText.h"

namespace gui {

QPlainTextEdit* makeLineView(const char* objectName, int maxLines) {
    auto* view = new QPlainTextEdit;
    view->setObjectName(objectName);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Qt drops the oldest blocks beyond this count, so only the newest lines stay.
    view->setMaximumBlockCount(maxLines);
    return view;
}

void appendLine(QPlainTextEdit* view, const std::string& line) {
    // Each line goes through plainText with kMessageChars as its limit.
    view->appendPlainText(plainText(line, kMessageChars));
}

IrcViews::IrcViews(irc::ChannelViews& views, QMenu* transcriptMenu, QWidget* parent)
    : QTabWidget(parent), views_(views), menu_(transcriptMenu) {
    // Tabs are built in view order, so tab index equals view index, which changed() and the
    // currentChanged handler rely on.
    for (size_t i = 0; i < views_.size(); ++i)
        add(i);
    // An active index beyond the tabs is ignored, and the first tab stays current.
    if (views_.active() < tabs_.size())
        setCurrentIndex(static_cast<int>(views_.active()));
    views_.OnChanged = [this](irc::ChannelViews::Change change, size_t view) {
        changed(change, view);
    };
    // An index of -1 comes when no tab is left, and it must not reach setActive.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0)
            views_.setActive(static_cast<size_t>(index));
    });
}

IrcViews::~IrcViews() {
    // The hook captures this; clearing it keeps the views from calling into a destroyed widget.
    views_.OnChanged = nullptr;
}

void IrcViews::add(size_t view) {
    auto* splitter = new QSplitter(Qt::Horizontal);
    Tab tab{makeLineView("ircTranscript"), new QListWidget};
    tab.users->setObjectName("ircUsers");
    tab.transcript->setContextMenuPolicy(Qt::CustomContextMenu);
    // Each lambda captures its own transcript, so the menu opens where that view was clicked; with
    // a null menu nothing opens.
    connect(tab.transcript, &QWidget::customContextMenuRequested, this,
            [this, t = tab.transcript](const QPoint& at) {
                if (menu_)
                    menu_->exec(t->mapToGlobal(at));
            });
    splitter->addWidget(tab.transcript);
    splitter->addWidget(tab.users);
    // The transcript gets four parts of the width and the user list one.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    tabs_.push_back(tab);
    addTab(splitter, plainText(views_.at(view).channel, 64));
    fillTranscript(view);
    fillUsers(view);
}

void IrcViews::fillUsers(size_t view) {
    QListWidget* list = tabs_[view].users;
    list->clear();
    for (const std::string& user : views_.at(view).users)
        list->addItem(plainText(user, 64));
}

void IrcViews::fillTranscript(size_t view) {
    QPlainTextEdit* text = tabs_[view].transcript;
    text->clear();
    for (const std::string& line : views_.at(view).transcript)
        appendLine(text, line);
}

void IrcViews::changed(irc::ChannelViews::Change change, size_t view) {
    using Change = irc::ChannelViews::Change;
    if (change == Change::Added) {
        // Adds every missing tab up to and including view. For example, with 2 tabs and view 4 it
        // adds tabs for views 2, 3 and 4.
        while (tabs_.size() <= view)
            add(tabs_.size());
        if (views_.active() < tabs_.size())
            setCurrentIndex(static_cast<int>(views_.active()));
        return;
    }
    // Changes for a view that has no tab are dropped.
    if (view >= tabs_.size())
        return;
    switch (change) {
        case Change::Users:
            fillUsers(view);
            break;
        case Change::Line:
            // A Line change appends only the transcript's last line instead of refilling the whole
            // view.
            appendLine(tabs_[view].transcript, views_.at(view).transcript.back());
            break;
        case Change::Cleared:
            tabs_[view].transcript->clear();
            break;
        case Change::Added:
            break;
    }
}

}  // namespace gui
