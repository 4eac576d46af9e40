#include "sarnith/MainWindow.h"
#include "widgets/IconTheme.h"
#include "widgets/Messages.h"

#include "platform/Signals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    sarnith::platform::failWritesPastFileSizeLimit();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantrel Corp."));
    QApplication::setApplicationName(QStringLiteral("Sarnith"));
    QApplication::setApplicationVersion(QStringLiteral("6.2"));
    sarnith::widgets::setApplicationTitle(QStringLiteral("Sarnith Pro"));
    sarnith::widgets::useFallbackIconTheme();

    sarnith::MainWindow window(QApplication::arguments());
    window.show();
    return app.exec();
}
