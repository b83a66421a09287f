/*
 * Works out where notification pop-ups appear and how they slide, as pure rectangle arithmetic for
 * the GUI window. The taskbar's side comes from edgeOfTaskbar or edgeOfWorkArea. TMSNPopUp::place
 * then gives each new pop-up a final rectangle and a one-pixel start strip on that side, pushing
 * offset_ further out while others stay open, and closed() lowers the open count. PopupSlide takes
 * that placement and, on each timer tick, grows the rectangle from the start strip to full size,
 * and later shrinks it back towards the taskbar. The colour helpers parse, format and blend the
 * background gradient.
 */
#include "notify/MSNPopUp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace notify {

TaskbarEdge edgeOfTaskbar(const PopupRect& r) {
    if (r.width <= 0 || r.height <= 0)
        return TaskbarEdge::Unknown;
    // Example: a 40x800 bar at (0,0) has right 40 < bottom 800, so it is Left, and a 1280x30 bar
    // at (0,0) is Top. A bar at (0,770) has x < y and is Bottom; one at (1240,0) is Right.
    if (r.x == r.y)
        return r.right() < r.bottom() ? TaskbarEdge::Left : TaskbarEdge::Top;
    return r.x < r.y ? TaskbarEdge::Bottom : TaskbarEdge::Right;
}

TaskbarEdge edgeOfWorkArea(const PopupRect& screen, const PopupRect& work) {
    struct Gap {
        TaskbarEdge edge;
        int size;
    } gaps[] = {
        {TaskbarEdge::Bottom, screen.bottom() - work.bottom()},
        {TaskbarEdge::Top, work.y - screen.y},
        {TaskbarEdge::Right, screen.right() - work.right()},
        {TaskbarEdge::Left, work.x - screen.x},
    };
    // When gaps are equal, max_element keeps the first one, so Bottom wins over Top, Right and
    // Left.
    const Gap* widest =
        std::max_element(std::begin(gaps), std::end(gaps),
                         [](const Gap& a, const Gap& b) { return a.size < b.size; });
    // Example: a 1280x800 screen with a 1280x770 work area at (0,0) leaves a bottom gap of 30, so
    // the result is Bottom.
    return widest->size > 0 ? widest->edge : TaskbarEdge::Unknown;
}

std::optional<PopupColor> parseColor(const std::string& text) {
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        // Each channel takes two hex digits: "#1A2b3C" gives 26, 43 and 60.
        for (char c : text.substr(1 + 2 * i, 2)) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + digit;
        }
        channels[i] = value;
    }
    return PopupColor{channels[0], channels[1], channels[2]};
}

std::string formatColor(PopupColor color) {
    char text[8];
    // Clamping keeps each channel to two digits, so the text fits the 8-byte buffer; a red of 300
    // prints as ff.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", std::clamp(color.red, 0, 255),
                  std::clamp(color.green, 0, 255), std::clamp(color.blue, 0, 255));
    return text;
}

PopupColor gradientAt(PopupColor c1, PopupColor c2, int y, int h) {
    if (h <= 0)
        return c1;
    const auto blend = [&](int a, int b) {
        // Example: red from 153 to 255 with h = 121 at y = 60 gives 153 + 102*60/121 ≈ 203.58,
        // which rounds to 204.
        return static_cast<int>(std::lround(a + (b - a) * static_cast<double>(y) / h));
    };
    return {blend(c1.red, c2.red), blend(c1.green, c2.green), blend(c1.blue, c2.blue)};
}

// ---- Placement ----

bool TMSNPopUp::fits(TaskbarEdge edge, const PopupRect& work) const {
    if (edge == TaskbarEdge::Top)
        return work.y + PopupStartY + offset_ + Height <= work.bottom();
    // The other sides stack upwards from the bottom of the work area.
    return work.bottom() - offset_ - Height - PopupStartY >= work.y;
}

std::optional<PopupPlacement> TMSNPopUp::place(TaskbarEdge edge, const PopupRect& work) {
    if (edge == TaskbarEdge::Unknown)
        edge = TaskbarEdge::Bottom;  // still slides out, and still closes
    // Switching sides resets the open count, so pop-ups still showing on the old side no longer
    // block the new stack.
    if (lastEdge_ != edge) {
        lastEdge_ = edge;
        open_ = 0;
    }
    // With none open, the stack restarts at the taskbar. Otherwise the offset left by the previous
    // pop-up must still fit.
    if (open_ == 0)
        offset_ = 0;
    else if (!fits(edge, work))
        return std::nullopt;
    ++open_;

    PopupPlacement p;
    p.edge = edge;
    p.offset = offset_;
    p.final.width = Width;
    p.final.height = Height;
    p.final.x =
        edge == TaskbarEdge::Left ? work.x + PopupStartX : work.right() - Width - PopupStartX;
    // Example: with a work-area bottom of 770 and the defaults Height 121 and PopupStartY 2, the
    // first pop-up goes at y 647 and the next, at offset 123, at y 524.
    p.final.y = edge == TaskbarEdge::Top ? work.y + PopupStartY + offset_
                                         : work.bottom() - PopupStartY - Height - offset_;
    p.start = p.final;
    switch (edge) {
        case TaskbarEdge::Left:
            p.start.width = 1;
            break;
        case TaskbarEdge::Top:
            p.start.height = 1;
            break;
        case TaskbarEdge::Right:
            p.start.x = p.final.right() - 1;
            p.start.width = 1;
            break;
        default:
            p.start.y = p.final.bottom() - 1;
            p.start.height = 1;
            break;
    }
    // Without cascade, every pop-up takes the same place next to the taskbar.
    offset_ = Appearance.cascade ? offset_ + Height + PopupMarge : 0;
    return p;
}

void TMSNPopUp::closed() {
    // The count never drops below 0, so an extra closed() after a side change leaves it at 0.
    open_ = std::max(0, open_ - 1);
}

// ---- Sliding ----

PopupSlide::PopupSlide(const PopupPlacement& placement, int speed, bool slideIn)
    : edge_(placement.edge),
      final_(placement.final),
      rect_(slideIn ? placement.start : placement.final),
      speed_(std::clamp(speed, 1, 50)) {}

bool PopupSlide::stepIn() {
    const bool horizontal = edge_ == TaskbarEdge::Left || edge_ == TaskbarEdge::Right;
    const int size = horizontal ? rect_.width : rect_.height;
    const int full = horizontal ? final_.width : final_.height;
    // The last step snaps to the final rectangle, so it never grows past full size. Example: with
    // height 1, speed 9 and full 121, thirteen steps reach 118 and the fourteenth snaps.
    if (size + speed_ >= full) {
        rect_ = final_;
        return true;
    }
    switch (edge_) {
        case TaskbarEdge::Left:
            rect_.width += speed_;
            break;
        case TaskbarEdge::Top:
            rect_.height += speed_;
            break;
        case TaskbarEdge::Right:
            // Right and bottom pop-ups move x or y back as they grow, which keeps their edge at
            // the taskbar fixed.
            rect_.x -= speed_;
            rect_.width += speed_;
            break;
        default:
            rect_.y -= speed_;
            rect_.height += speed_;
            break;
    }
    return false;
}

bool PopupSlide::stepOut() {
    const bool horizontal = edge_ == TaskbarEdge::Left || edge_ == TaskbarEdge::Right;
    // The slide stops before the size would reach 0, so the rectangle keeps its last positive size
    // until the caller closes the pop-up.
    if ((horizontal ? rect_.width : rect_.height) - speed_ <= 0)
        return true;
    switch (edge_) {
        case TaskbarEdge::Left:
            rect_.width -= speed_;
            break;
        case TaskbarEdge::Top:
            rect_.height -= speed_;
            break;
        case TaskbarEdge::Right:
            rect_.x += speed_;
            rect_.width -= speed_;
            break;
        default:
            rect_.y += speed_;
            rect_.height -= speed_;
            break;
    }
    return false;
}

}  // namespace notify
