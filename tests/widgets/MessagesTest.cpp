#include "widgets/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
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

// A name from outside that looks like markup is shown as it stands.
TEST(Messages, NamesWithMarkupAreShownAsTheyStand)
{
    Messages messages;
    const QString name = QStringLiteral("Sarnith cannot find file /cabs/<b>bold</b>&amp;<img src=x>.cab");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        format = box->textFormat();
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            shown = label->text();
        box->button(QMessageBox::Ok)->click();
    });
    messages.plain(name);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, name);
}
