/*
 * Binds three desktop calls to Qt's own functions through lambdas that capture nothing, so the
 * returned struct may be copied and kept freely; calling a member left unset throws
 * std::bad_function_call.
 */
#include "widgets/DesktopServices.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>

namespace sarnith::widgets {

DesktopServices systemDesktopServices()
{
    DesktopServices services;
    services.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    services.execDialog = [](QDialog &dialog) { return dialog.exec(); };
    services.chooseDirectory = [](QWidget *parent) {
        return QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly);
    };
    return services;
}

} // namespace sarnith::widgets
