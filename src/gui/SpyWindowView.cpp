/*
 * Shows the owner's spy windows as separate top-level windows. Each view mirrors one transcript,
 * saves it through the owner, and asks the online-users table to kick or ban the watched user.
 * SpyWindowViews keeps the views in a vector indexed like the owner's spy windows. It creates a
 * view on the first open and reloads it on later ones; new lines go only to views that exist.
 */
#include "gui/SpyWindowView.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/Icons.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

namespace {

// The owner's transcript keeps this many lines; the view keeps no more.
constexpr int kTranscriptLines = static_cast<int>(admin::SpyWindows::kMaxLines);

}  // namespace

SpyWindowView::SpyWindowView(app::Owner& owner, size_t index)
    : QWidget(nullptr, Qt::Window), owner_(owner), index_(index) {
    setObjectName("spyWindow");
    setWindowIcon(icon(Picture::App));
    transcript_ = new QPlainTextEdit;
    transcript_->setObjectName("transcript");
    transcript_->setReadOnly(true);
    transcript_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Oldest lines are dropped past the owner's cap, so a view fed by appends never holds more
    // than a reload would.
    transcript_->setMaximumBlockCount(kTranscriptLines);
    auto* save = new QPushButton("Save log");
    save->setObjectName("saveLogButton");
    action_ = new QComboBox;
    action_->setObjectName("actionChoice");
    action_->addItems({"Kick", "Ban"});
    auto* perform = new QPushButton("Perform");
    perform->setObjectName("performButton");
    connect(save, &QPushButton::clicked, this, &SpyWindowView::saveLog);
    connect(perform, &QPushButton::clicked, this, &SpyWindowView::perform);

    auto* row = new QHBoxLayout;
    row->addWidget(save);
    row->addStretch();
    row->addWidget(action_);
    row->addWidget(perform);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(transcript_, 1);
    layout->addLayout(row);
    resize(560, 360);
    reload();
}

void SpyWindowView::reload() {
    // at() expects index_ to still name one of the owner's spy windows; each line is kept up to
    // kMessageChars characters.
    const admin::SpyWindow& window = owner_.spyWindows().at(index_);
    setWindowTitle(plainText(window.caption));
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(window.transcript.size()));
    for (const std::string& line : window.transcript)
        lines.push_back(plainText(line, kMessageChars));
    transcript_->setPlainText(lines.join('\n'));
}

void SpyWindowView::appendLine(const std::string& line) {
    transcript_->appendPlainText(plainText(line, kMessageChars));
}

void SpyWindowView::saveLog() {
    const QString path = QFileDialog::getSaveFileName(this, "Save log");
    if (path.isEmpty())
        return;
    if (const auto error = owner_.spyWindows().save(index_, path.toStdString()))
        showRefusal(this, *error);
}

void SpyWindowView::perform() {
    // Index 1 is Ban; any other index, including -1 for no selection, means Kick.
    const auto action =
        action_->currentIndex() == 1 ? admin::SpyAction::Ban : admin::SpyAction::Kick;
    owner_.usersOnline().perform(owner_.spyWindows().at(index_), action);
}

void SpyWindowView::closeEvent(QCloseEvent* event) {
    // Only the owner's window is closed; this view stays in the set, and a later open for the same
    // index reloads and shows it again.
    owner_.spyWindows().close(index_);
    event->accept();
}

// ---- The set ----

SpyWindowViews::~SpyWindowViews() = default;

void SpyWindowViews::open(engine::SessionIdType session) {
    const auto index = owner_.spyWindows().windowOf(session);
    if (!index)
        return;
    // Missing slots are filled with nulls so the owner's index addresses the view directly: with
    // two views and index 4, three nulls are added to reach size five.
    while (views_.size() <= *index)
        views_.push_back(nullptr);
    auto& view = views_[*index];
    if (view)
        view->reload();
    else
        view = std::make_unique<SpyWindowView>(owner_, *index);
    view->show();
    view->raise();
}

void SpyWindowViews::appendLine(engine::SessionIdType session, const std::string& line) {
    const auto index = owner_.spyWindows().windowOf(session);
    if (index && *index < views_.size() && views_[*index])
        views_[*index]->appendLine(line);
}

SpyWindowView* SpyWindowViews::view(size_t index) const {
    return index < views_.size() ? views_[index].get() : nullptr;
}

}  // namespace gui
