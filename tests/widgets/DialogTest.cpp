#include "widgets/CentredDialog.h"
#include "widgets/ShadowLabel.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace sarnith::widgets;

TEST(CentredDialog, TitleBarButtonsNeverMinimiseOrMaximise)
{
    struct Case {
        TitleBarButtons buttons;
        bool close, help;
    };
    const Case cases[] = {
        {TitleBarButtons::None, false, false},
        {TitleBarButtons::Close, true, false},
        {TitleBarButtons::CloseAndHelp, true, true},
    };
    for (const Case &c : cases) {
        CentredDialog dialog(nullptr, c.buttons);
        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(flags.testFlag(Qt::WindowSystemMenuHint), c.close); // Qt adds it for the close box
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close);
        EXPECT_EQ(flags.testFlag(Qt::WindowContextHelpButtonHint), c.help);
    }
}

TEST(CentredDialog, ComesBackWhenTheWindowManagerMinimisesIt)
{
    CentredDialog dialog(nullptr, TitleBarButtons::Close);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.setWindowState(dialog.windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isMinimized(); }));
    EXPECT_TRUE(dialog.isVisible());
}

TEST(ShadowLabel, DrawsTheShadowBesideTheText)
{
    ShadowLabel label(QStringLiteral("MMMM"));
    QFont font = label.font();
    font.setPixelSize(32);
    font.setBold(true);
    label.setFont(font);
    QPalette colours = label.palette();
    colours.setColor(QPalette::Window, QColor(64, 128, 128));
    colours.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(colours);
    label.setAutoFillBackground(true);
    label.setShadowColour(Qt::white);
    label.resize(label.sizeHint());

    const QImage image = label.grab().toImage();
    bool white = false, black = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            white = white || pixel == Qt::white;
            black = black || pixel == Qt::black;
        }
    EXPECT_TRUE(white) << "no shadow";
    EXPECT_TRUE(black) << "no text";
}
