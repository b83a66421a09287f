/*
 * Shows one notification in a frameless, always-on-top tool window that takes no focus and deletes
 * itself on close. When scrolling is allowed, tmrScroll_ slides it in step by step until full, and
 * only then starts tmrExit_; otherwise tmrExit_ starts at once. When tmrExit_ fires, it starts
 * tmrScrollDown_, which slides the window out and closes it, and a click closes it at any time.
 * Painting always uses the final size, shifted so the part in view fits the sliding window.
 */
#include "gui/FrmMSNPopUp.h"

#include <QTextOption>

#include <QMouseEvent>
#include <QPainter>

#include "gui/PlainText.h"

namespace gui {

namespace {

// A pop-up shows a few lines; longer texts are cut before they are laid out.
constexpr int kPopupChars = 300;
// Width of the lowered border; the gradient panel is inset by it.
constexpr int kBevel = 2;

QColor qColor(notify::PopupColor c) {
    return QColor(c.red, c.green, c.blue);
}

// The event texts break their lines with CR; anything else stays visible as an escape.
QString popupText(const std::string& text) {
    QStringList lines;
    size_t from = 0;
    // The <= gives a last, empty line after a final break, and one empty line for an empty text.
    // For "a\r" the lines are "a" and "", since from reaches 2, the size, and one more pass runs.
    while (from <= text.size()) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(plainText(text.substr(from, end - from), kPopupChars));
        // A CR followed by LF counts as one break; a lone CR or LF counts as one break each.
        from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines.join('\n');
}

}  // namespace

TfrmMSNPopUp::TfrmMSNPopUp(const notify::PopupPlacement& placement,
                           const notify::TMSNPopUp& properties, std::function<void()> onClosed)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      placement_(placement),
      slide_(placement, properties.ScrollSpeed, properties.AllowScroll),
      appearance_(properties.Appearance),
      title_(plainText(properties.Title, kPopupChars)),
      text_(popupText(properties.Text)),
      onClosed_(std::move(onClosed)) {
    setObjectName("popUp");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);

    tmrExit_.setSingleShot(true);
    // The display time is at least kMinPopupSeconds, converted to milliseconds.
    tmrExit_.setInterval(std::max(notify::kMinPopupSeconds, appearance_.seconds) * 1000);
    tmrScroll_.setInterval(notify::TMSNPopUp::kTimerMs);
    tmrScrollDown_.setInterval(notify::TMSNPopUp::kTimerMs);
    connect(&tmrScroll_, &QTimer::timeout, this, &TfrmMSNPopUp::scrollStep);
    // The exit time does not close the pop-up; it starts the slide out.
    connect(&tmrExit_, &QTimer::timeout, &tmrScrollDown_, qOverload<>(&QTimer::start));
    connect(&tmrScrollDown_, &QTimer::timeout, this, &TfrmMSNPopUp::scrollDownStep);

    moveTo(slide_.rect());
    if (properties.AllowScroll)
        tmrScroll_.start();
    else
        tmrExit_.start();
}

// Runs on each destruction, including the deletion that close() causes through WA_DeleteOnClose.
TfrmMSNPopUp::~TfrmMSNPopUp() {
    if (onClosed_)
        onClosed_();
}

void TfrmMSNPopUp::moveTo(const notify::PopupRect& r) {
    setGeometry(r.x, r.y, r.width, r.height);
}

void TfrmMSNPopUp::scrollStep() {
    // stepIn()'s true marks the pop-up fully in; the display time counts from then.
    const bool full = slide_.stepIn();
    moveTo(slide_.rect());
    if (full) {
        tmrScroll_.stop();
        tmrExit_.start();
    }
}

void TfrmMSNPopUp::scrollDownStep() {
    // Once stepOut() reports the end, the window closes without moving to a last position.
    if (slide_.stepOut()) {
        tmrScrollDown_.stop();
        close();
        return;
    }
    moveTo(slide_.rect());
}

void TfrmMSNPopUp::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close();  // any click on a pop-up closes it
}

void TfrmMSNPopUp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = placement_.final.width;
    const int h = placement_.final.height;
    // While sliding, the part shown is the edge that leads out of the taskbar's side.
    const QRect now = rect();
    // With w = 200 and a window still 50 wide, Left translates by -150, so panel columns 150 to
    // 199 are in view.
    if (placement_.edge == notify::TaskbarEdge::Left)
        painter.translate(now.width() - w, 0);
    else if (placement_.edge == notify::TaskbarEdge::Top)
        painter.translate(0, now.height() - h);

    // The gradient runs one line per y from 0 to panel inclusive, so its last line reaches color2.
    const int panel = h - 2 * kBevel;
    for (int y = 0; y <= panel; ++y) {
        painter.setPen(
            qColor(notify::gradientAt(appearance_.color1, appearance_.color2, y, panel)));
        painter.drawLine(kBevel, kBevel + y, w - kBevel - 1, kBevel + y);
    }
    // A lowered bevel, two pixels wide.
    for (int i = 0; i < kBevel; ++i) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(i, i, w - 1 - i, i);
        painter.drawLine(i, i, i, h - 1 - i);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(i, h - 1 - i, w - 1 - i, h - 1 - i);
        painter.drawLine(w - 1 - i, i, w - 1 - i, h - 1 - i);
    }
    // The decorative strip along the bottom.
    painter.fillRect(5, h - kBevel - 4, w - 10, 3, qColor(appearance_.color1).darker(140));

    QFont titleFont = font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    const QRect titleRect(8, 8, w - 16, painter.fontMetrics().height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, titleRect.width()));
    painter.setFont(font());
    // The x works out to 7, from 15 / 2 in integers, which centres a rect w - 15 wide.
    const QRect textRect((w - (w - 15)) / 2, titleRect.bottom() + 2, w - 15,
                         h - titleRect.bottom() - 2 - 8);
    // Lines break between words; only a word wider than the pop-up is cut inside.
    QTextOption wrap(Qt::AlignCenter);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(textRect), text_, wrap);
}

}  // namespace gui
