#include "widgets/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sarnith::widgets;

TEST(Messages, F1InABoxWithAHelpContextOpensItsTopic)
{
    Messages messages;
    QList<int> opened;
    messages.setHelpHandler([&](int context) { opened << context; });
    for (int context : {1, 0}) {
        // Once the box runs: F1, then OK.
        QTimer::singleShot(0, [] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            box->activateWindow();
            if (QTest::qWaitForWindowActive(box))
                QTest::keyClick(box, Qt::Key_F1);
            static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(context ? messages.errorWithHelp(QStringLiteral("failed"), context)
                          : messages.error(QStringLiteral("failed")),
                  QMessageBox::Ok);
    }
    EXPECT_EQ(opened, QList<int>{1});

    messages.setRecording(true);
    messages.errorWithHelp(QStringLiteral("recorded"), 7);
    EXPECT_EQ(messages.shown().front().helpContext, 7);
    EXPECT_EQ(messages.shown().front().buttons, QMessageBox::Ok);
}
