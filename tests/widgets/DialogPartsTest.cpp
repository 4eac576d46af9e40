#include "widgets/ContextHelp.h"
#include "widgets/FrameAnimation.h"
#include "widgets/PaintingWait.h"

#include <QLineEdit>
#include <QPainter>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace sarnith::test {
namespace {

using namespace sarnith::widgets;

// Counts its paintings; each one asks for the next.
struct PaintCounter : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        update();
    }
};

TEST(WaitPainting, ReturnsWhenTheConditionHoldsWhileTheWindowKeepsPainting)
{
    PaintCounter window;
    window.resize(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int asked = 0;
    waitPainting([] { return true; }, std::chrono::milliseconds(1));
    waitPainting(
        [&] {
            ++asked;
            return window.paints >= 3;
        },
        std::chrono::milliseconds(1));
    EXPECT_GE(window.paints, 3);
    EXPECT_GE(asked, 2);
}

TEST(WaitPainting, WithADescriptorAsksWhenItBecomesReadable)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
    QTimer::singleShot(0, [&] { ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1); });
    bool readable = false;
    int asked = 0;
    // Asked at once, then once more when the byte has come.
    waitPainting(
        [&] {
            ++asked;
            char byte;
            readable = readable || ::read(pipeEnds[0], &byte, 1) == 1;
            return readable;
        },
        std::chrono::hours(1), pipeEnds[0]);
    EXPECT_TRUE(readable);
    EXPECT_EQ(asked, 2);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

struct Frames : FrameAnimation {
    Frames() : FrameAnimation(3, std::chrono::milliseconds(1), QSize(10, 20)) {}
    void paintFrame(QPainter &) override {}
};

TEST(FrameAnimation, CyclesThroughItsFramesAndStopsOnTheFirst)
{
    Frames animation;
    EXPECT_EQ(animation.sizeHint(), QSize(10, 20));
    EXPECT_FALSE(animation.isActive());
    EXPECT_EQ(animation.frame(), 0);

    animation.start();
    // The timer moves one frame per pass of the event loop at most.
    std::vector<int> seen{0};
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (animation.frame() != seen.back())
            seen.push_back(animation.frame());
        return seen.size() >= 5;
    }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));

    animation.stop();
    EXPECT_FALSE(animation.isActive());
    EXPECT_EQ(animation.frame(), 0);
}

TEST(ContextHelp, F1OpensTheNearestPageAndShiftF1AsksForAClick)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new QWidget(&window);
    auto *inPanel = new QLineEdit(panel);
    (new QVBoxLayout(panel))->addWidget(inPanel);
    auto *withoutPage = new QLineEdit(&window);
    layout->addWidget(panel);
    layout->addWidget(withoutPage);
    std::vector<int> shown;
    auto *help = new ContextHelp(&window, [&](int context) { shown.push_back(context); });
    help->add(panel, 9);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_EQ(panel->whatsThis(), QStringLiteral("Help topic 9"));
    inPanel->setFocus();
    QTest::keyClick(inPanel, Qt::Key_F1);
    withoutPage->setFocus();
    QTest::keyClick(withoutPage, Qt::Key_F1);
    EXPECT_EQ(shown, std::vector<int>{9});

    QTest::keyClick(withoutPage, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();
}

} // namespace
} // namespace sarnith::test
