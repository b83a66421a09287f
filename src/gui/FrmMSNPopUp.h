// One notification pop-up: a frameless window that stays on top, takes no focus and has no
// task-bar entry. It slides out of the taskbar's side in 25 ms steps, waits its display time,
// slides back and closes; a click closes it at once. Every position comes from the pop-up
// component's logic; the window only moves, paints and counts time.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "notify/MSNPopUp.h"

namespace gui {

class TfrmMSNPopUp : public QWidget {
    Q_OBJECT
public:
    // The window deletes itself when it closes, after calling onClosed.
    TfrmMSNPopUp(const notify::PopupPlacement& placement, const notify::TMSNPopUp& properties,
                 std::function<void()> onClosed);
    ~TfrmMSNPopUp() override;

    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    bool slidingIn() const { return tmrScroll_.isActive(); }
    bool waiting() const { return tmrExit_.isActive(); }
    bool slidingOut() const { return tmrScrollDown_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void scrollStep();
    void scrollDownStep();
    void moveTo(const notify::PopupRect& rect);

    notify::PopupPlacement placement_;
    notify::PopupSlide slide_;
    notify::PopupAppearance appearance_;
    QString title_;
    QString text_;
    QTimer tmrExit_;
    QTimer tmrScroll_;
    QTimer tmrScrollDown_;
    std::function<void()> onClosed_;
};

}  // namespace gui
