#include "sarnith/MainWindow.h"
#include "widgets/IconTheme.h"
#include "widgets/Messages.h"

#include "platform/Signals.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

#ifndef SARNITH_VERSION
#define SARNITH_VERSION "unknown"
#endif

namespace {

constexpr char kHelp[] = "Usage: sarnith [/noquery]\n"
                         "       sarnith --help | --version\n"
                         "\n"
                         "Sarnith packs files into Microsoft Cabinet archives, optionally self-extracting,\n"
                         "encrypts them under a pass phrase and makes the setup package the end user\n"
                         "installs with SETUP.EXE.\n"
                         "\n"
                         "  /noquery     start without the New Cabinet File dialog\n"
                         "  -h, --help   print this help and exit\n"
                         "  --version    print the version and exit\n"
                         "\n"
                         "The same work without windows: sarnith-cli --help. The manual: man sarnith.\n";

// --help and --version answer before any window or display is needed.
bool answeredWithoutWindows(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("sarnith " SARNITH_VERSION);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (answeredWithoutWindows(argc, argv))
        return 0;
    sarnith::platform::failWritesPastFileSizeLimit();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantrel Corp."));
    QApplication::setApplicationName(QStringLiteral("Sarnith"));
    QApplication::setApplicationVersion(QStringLiteral(SARNITH_VERSION));
    sarnith::widgets::setApplicationTitle(QStringLiteral("Sarnith Pro"));
    sarnith::widgets::useFallbackIconTheme();

    sarnith::MainWindow window(QApplication::arguments());
    window.show();
    return app.exec();
}
