// The pop-up component's logic, without any window: its appearance properties, where each new
// pop-up goes (above the taskbar's side of the work area, stacked while others are open), the
// room test, the slide-in and slide-out steps of the 25 ms timers, and the background gradient.
// The window that shows a pop-up lives in the GUI and asks this for every position. Depends on
// nothing else of the system. Loop thread only.
#pragma once

#include <optional>
#include <string>

namespace notify {

// A rectangle in screen pixels; right() and bottom() lie just outside it.
struct PopupRect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const PopupRect&) const = default;
};

enum class TaskbarEdge { Unknown, Left, Top, Right, Bottom };

// The side the taskbar occupies, from its rectangle: left equal to top means the left or the
// top edge (the narrower way decides), otherwise the bottom when left < top, else the right.
// An empty rectangle tells nothing.
TaskbarEdge edgeOfTaskbar(const PopupRect& taskbar);
// The same from what a desktop reports here: the side on which the work area leaves the widest
// strip of the screen uncovered. Unknown when it covers the whole screen.
TaskbarEdge edgeOfWorkArea(const PopupRect& screen, const PopupRect& work);

struct PopupColor {
    int red = 0, green = 0, blue = 0;
    bool operator==(const PopupColor&) const = default;
};
// "#rrggbb" (letter case free); anything else gives nothing.
std::optional<PopupColor> parseColor(const std::string& text);
std::string formatColor(PopupColor color);  // "#rrggbb", lower case
// The colour of row y (0..h) of a vertical gradient: each channel the integer nearest to
// c1 + (c2 - c1) * y / h. The same blend serves columns for a horizontal one.
PopupColor gradientAt(PopupColor c1, PopupColor c2, int y, int h);

// What the owner may change and the program stores: the "Popups" dialog.
struct PopupAppearance {
    PopupColor color1{153, 204, 255};
    PopupColor color2{255, 255, 255};
    int seconds = 10;  // display time between sliding in and out
    bool cascade = true;
    bool operator==(const PopupAppearance&) const = default;
};
inline constexpr int kMinPopupSeconds = 1;
inline constexpr int kMaxPopupSeconds = 3600;

// Where one pop-up goes, decided when it is shown.
struct PopupPlacement {
    TaskbarEdge edge = TaskbarEdge::Bottom;  // never Unknown: an unknown edge acts as the bottom
    PopupRect final;                         // its full size and place
    PopupRect start;                         // 1 pixel wide or high on the taskbar's side
    int offset = 0;                          // how far it was moved away from the taskbar's side
};

// The component: properties copied into every new pop-up, and the bookkeeping of those open.
class TMSNPopUp {
public:
    static constexpr int kTimerMs = 25;  // slide timers

    std::string Title = "title";
    std::string Text = "text";
    int Width = 148;
    int Height = 121;
    int ScrollSpeed = 9;  // 1..50 pixels per step
    int PopupMarge = 2;   // gap between stacked pop-ups
    int PopupStartX = 16;
    int PopupStartY = 2;
    bool AllowScroll = true;
    PopupAppearance Appearance;

    // showPopUp's placement steps: a new edge forgets the pop-ups open on the old one; with
    // others open the new one must fit between them and the far side of the work area. Counts
    // it as open and returns where it goes, or nothing when there is no room.
    std::optional<PopupPlacement> place(TaskbarEdge edge, const PopupRect& work);
    // A pop-up closed. The stacking offset stays until the next show with none open.
    void closed();

    int openCount() const { return open_; }
    int cascadeOffset() const { return offset_; }

private:
    bool fits(TaskbarEdge edge, const PopupRect& work) const;

    int open_ = 0;
    int offset_ = 0;
    std::optional<TaskbarEdge> lastEdge_;
};

// One pop-up's slide: grows from its start rectangle by `speed` pixels per step towards its
// full size, then shrinks towards the taskbar's side until nothing is left.
class PopupSlide {
public:
    PopupSlide(const PopupPlacement& placement, int speed, bool slideIn);

    const PopupRect& rect() const { return rect_; }
    // One tick of sliding in; true once the full size and place are set (sliding stops).
    bool stepIn();
    // One tick of sliding out; true when the pop-up is to close (its size would reach 0).
    bool stepOut();

private:
    TaskbarEdge edge_;
    PopupRect final_;
    PopupRect rect_;
    int speed_;
};

}  // namespace notify
