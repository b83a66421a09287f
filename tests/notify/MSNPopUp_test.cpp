#include "notify/MSNPopUp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using notify::PopupColor;
using notify::PopupRect;
using notify::PopupSlide;
using notify::TaskbarEdge;
using notify::TMSNPopUp;

// A 1024x768 screen with a 32-pixel panel on one side.
const PopupRect kScreen{0, 0, 1024, 768};
const PopupRect kWorkBottom{0, 0, 1024, 736};

TEST(PopupEdge, FromTheTaskbarRectangleAndFromTheWorkArea) {
    struct Case {
        PopupRect taskbar;
        TaskbarEdge expected;
    } bars[] = {
        {{0, 736, 1024, 32}, TaskbarEdge::Bottom}, {{0, 0, 1024, 32}, TaskbarEdge::Top},
        {{0, 0, 32, 768}, TaskbarEdge::Left},      {{992, 0, 32, 768}, TaskbarEdge::Right},
        {{0, 0, 0, 0}, TaskbarEdge::Unknown},
    };
    for (const auto& c : bars)
        EXPECT_EQ(notify::edgeOfTaskbar(c.taskbar), c.expected)
            << c.taskbar.x << "," << c.taskbar.y;

    struct WorkCase {
        PopupRect work;
        TaskbarEdge expected;
    } works[] = {
        {kWorkBottom, TaskbarEdge::Bottom},
        {{0, 32, 1024, 736}, TaskbarEdge::Top},
        {{48, 0, 976, 768}, TaskbarEdge::Left},
        {{0, 0, 976, 768}, TaskbarEdge::Right},
        {kScreen, TaskbarEdge::Unknown},
        {{0, 24, 1024, 700}, TaskbarEdge::Bottom},  // two panels: the larger gap wins
    };
    for (const auto& c : works)
        EXPECT_EQ(notify::edgeOfWorkArea(kScreen, c.work), c.expected) << c.work.y;
}

TEST(PopupPlacement, EachEdgePlacesAndStartsOnItsSide) {
    struct Case {
        TaskbarEdge edge;
        PopupRect work;
        PopupRect final, start;
    } cases[] = {
        // right of the work area minus 148 + 16; above its bottom by 121 + 2
        {TaskbarEdge::Bottom, kWorkBottom, {860, 613, 148, 121}, {860, 733, 148, 1}},
        {TaskbarEdge::Top, {0, 32, 1024, 736}, {860, 34, 148, 121}, {860, 34, 148, 1}},
        {TaskbarEdge::Left, {48, 0, 976, 768}, {64, 645, 148, 121}, {64, 645, 1, 121}},
        {TaskbarEdge::Right, {0, 0, 976, 768}, {812, 645, 148, 121}, {959, 645, 1, 121}},
        // An edge nobody can tell acts as the bottom: the pop-up still slides and closes.
        {TaskbarEdge::Unknown, kScreen, {860, 645, 148, 121}, {860, 765, 148, 1}},
    };
    for (const auto& c : cases) {
        TMSNPopUp popup;
        const auto p = popup.place(c.edge, c.work);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->final, c.final) << int(c.edge);
        EXPECT_EQ(p->start, c.start) << int(c.edge);
        EXPECT_NE(p->edge, TaskbarEdge::Unknown);
    }
}

// Tops of the pop-ups shown one after another on a bottom panel, none closing.
std::vector<int> stackTops(TMSNPopUp& popup, const PopupRect& work, int count) {
    std::vector<int> tops;
    for (int i = 0; i < count; ++i) {
        const auto p = popup.place(TaskbarEdge::Bottom, work);
        tops.push_back(p ? p->final.y : -1);
    }
    return tops;
}

TEST(PopupPlacement, CascadeStacksUpwardsUntilTheWorkAreaIsFull) {
    TMSNPopUp cascading;
    // 123 pixels apart (height 121 + gap 2); the sixth would reach above the work area.
    EXPECT_EQ(stackTops(cascading, kWorkBottom, 7),
              (std::vector<int>{613, 490, 367, 244, 121, -1, -1}));
    EXPECT_EQ(cascading.openCount(), 5);

    TMSNPopUp overlaying;
    overlaying.Appearance.cascade = false;
    EXPECT_EQ(stackTops(overlaying, kWorkBottom, 3), (std::vector<int>{613, 613, 613}));

    // On a top panel they stack downwards, and the room test looks at the work area's bottom.
    TMSNPopUp top;
    std::vector<int> tops;
    for (int i = 0; i < 7; ++i) {
        const auto p = top.place(TaskbarEdge::Top, {0, 32, 1024, 736});
        tops.push_back(p ? p->final.y : -1);
    }
    EXPECT_EQ(tops, (std::vector<int>{34, 157, 280, 403, 526, -1, -1}));
}

TEST(PopupPlacement, ClosingAllStartsAgainAtTheBottomAndANewEdgeForgetsTheOpenOnes) {
    TMSNPopUp popup;
    stackTops(popup, kWorkBottom, 3);
    popup.closed();
    popup.closed();
    // One still open: the next goes above the highest place used so far, not into the gap.
    EXPECT_EQ(stackTops(popup, kWorkBottom, 1), (std::vector<int>{244}));
    popup.closed();
    popup.closed();
    popup.closed();  // never below 0
    EXPECT_EQ(popup.openCount(), 0);
    EXPECT_EQ(stackTops(popup, kWorkBottom, 1), (std::vector<int>{613}));

    // Five open fill a bottom panel's work area; the panel moves to the top: room again.
    stackTops(popup, kWorkBottom, 4);
    EXPECT_FALSE(popup.place(TaskbarEdge::Bottom, kWorkBottom));
    const auto moved = popup.place(TaskbarEdge::Top, {0, 32, 1024, 736});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->final.y, 34);
    EXPECT_EQ(popup.openCount(), 1);
}

TEST(PopupSlide, SlidesInFourteenStepsAndOutUntilNothingIsLeft) {
    TMSNPopUp popup;
    const auto p = popup.place(TaskbarEdge::Bottom, kWorkBottom);
    ASSERT_TRUE(p);
    PopupSlide slide(*p, popup.ScrollSpeed, true);
    EXPECT_EQ(slide.rect(), p->start);
    int steps = 0;
    while (!slide.stepIn()) {
        ++steps;
        // Grows upwards: the bottom edge stays on the final bottom.
        EXPECT_EQ(slide.rect().bottom(), p->final.bottom());
        EXPECT_EQ(slide.rect().height, 1 + 9 * steps);
        ASSERT_LT(steps, 100);
    }
    EXPECT_EQ(steps + 1, 14);  // the 14th step sets the full size
    EXPECT_EQ(slide.rect(), p->final);

    // Out: the top edge moves down 9 pixels a step; 121 = 13 * 9 + 4, so 13 steps leave 4
    // pixels and the 14th closes.
    int out = 0;
    while (!slide.stepOut()) {
        ++out;
        EXPECT_EQ(slide.rect().bottom(), p->final.bottom());
        ASSERT_LT(out, 100);
    }
    EXPECT_EQ(out, 13);
    EXPECT_EQ(slide.rect().height, 4);
}

TEST(PopupSlide, SidePanelsSlideSideways) {
    TMSNPopUp popup;
    const auto right = popup.place(TaskbarEdge::Right, {0, 0, 976, 768});
    ASSERT_TRUE(right);
    PopupSlide slide(*right, 50, true);
    EXPECT_FALSE(slide.stepIn());
    EXPECT_EQ(slide.rect(), (PopupRect{909, 645, 51, 121}));  // grows leftwards
    EXPECT_FALSE(slide.stepIn());
    EXPECT_TRUE(slide.stepIn());  // 101 + 50 reaches 148
    EXPECT_EQ(slide.rect(), right->final);
    EXPECT_FALSE(slide.stepOut());
    EXPECT_EQ(slide.rect(), (PopupRect{862, 645, 98, 121}));  // its left edge moves right

    // Without sliding the pop-up appears at full size at once.
    PopupSlide still(*right, 9, false);
    EXPECT_EQ(still.rect(), right->final);
}

TEST(PopupGradient, NearestIntegerPerChannelAndColourTexts) {
    const PopupColor c1{153, 204, 255}, white{255, 255, 255};
    EXPECT_EQ(notify::gradientAt(c1, white, 0, 117), c1);
    EXPECT_EQ(notify::gradientAt(c1, white, 117, 117), white);
    // 153 + 102 * 1/2 = 204; 204 + 51/2 = 229.5 -> 230; 255
    EXPECT_EQ(notify::gradientAt(c1, white, 1, 2), (PopupColor{204, 230, 255}));
    // Falling channels round to the nearest too: 255 - 255 * 1/3 = 170
    EXPECT_EQ(notify::gradientAt(white, PopupColor{0, 0, 0}, 1, 3), (PopupColor{170, 170, 170}));
    EXPECT_EQ(notify::gradientAt(c1, white, 5, 0), c1);

    EXPECT_EQ(notify::formatColor(c1), "#99ccff");
    EXPECT_EQ(notify::parseColor("#99CCff"), c1);
    for (const char* bad : {"", "99ccff", "#99ccf", "#99ccfg", "#99ccff0", " #99ccff"})
        EXPECT_FALSE(notify::parseColor(bad)) << bad;
}

}  // namespace
