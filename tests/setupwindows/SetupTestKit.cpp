#include "SetupTestKit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace sarnith::test {

Gate::Gate(const fs::path &directory)
    : session(QString::fromStdString(directory), QString::fromStdString(directory / "SETUP.EXE"))
{
    session.messages().setRecording(true);
    session.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog().isVisible(); }));
}

void Gate::next(const QString &passPhrase)
{
    dialog().passPhraseEdit()->clear();
    QTest::keyClicks(dialog().passPhraseEdit(), passPhrase);
    dialog().nextButton()->click();
}

QStringList Gate::shown()
{
    QStringList texts;
    for (const auto &box : session.messages().shown())
        texts << box.text;
    session.messages().clearShown();
    return texts;
}

} // namespace sarnith::test
