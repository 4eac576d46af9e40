#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace sarnith::widgets;

TEST(ScreenFit, AWindowIsShrunkAndMovedIntoTheAreaOnlyAsFarAsNeeded)
{
    const QRect area(0, 30, 1280, 770); // a panel above
    const struct {
        QRect frame, fitted;
    } cases[] = {
        {{100, 100, 600, 400}, {100, 100, 600, 400}},  // fits: left alone
        {{0, 0, 600, 400}, {0, 30, 600, 400}},         // under the panel
        {{1000, 600, 600, 400}, {680, 400, 600, 400}}, // past the bottom right corner
        {{-50, 100, 600, 400}, {0, 100, 600, 400}},    // past the left edge
        {{100, 100, 1132, 824}, {100, 30, 1132, 770}}, // too tall: as tall as the area
        {{200, -20, 1500, 920}, {0, 30, 1280, 770}},   // larger both ways
    };
    for (const auto &c : cases) {
        const QRect fitted = fitIntoArea(c.frame, area);
        EXPECT_EQ(fitted, c.fitted) << c.frame.x() << ',' << c.frame.y() << ' ' << c.frame.width() << 'x'
                                    << c.frame.height();
        EXPECT_TRUE(area.contains(fitted));
    }
}

TEST(ScreenFit, AWindowLargerThanItsScreenOpensWithinTheAvailableArea)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(available.width() + 400, available.height() + 300);
    window.move(available.left() + 40, available.top() + 40);
    fitOnScreen(window);
    EXPECT_TRUE(available.contains(window.geometry()))
        << window.geometry().width() << 'x' << window.geometry().height();
    // Room is left for the title bar the window manager adds.
    EXPECT_LT(window.height(), available.height());
}
