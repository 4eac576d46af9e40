// The window tests need a QApplication; they run on the offscreen platform
// whether started by ctest, ./dev test or by hand.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantrel Corp."));
    QApplication::setApplicationName(QStringLiteral("Sarnith"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
