/*
 * Writes a window's geometry and its list's column widths to the settings and reads them back,
 * under keys that begin with the form's and the list's names.
 */
#include "sarnith/FormStorage.h"

#include "sarnith/Settings.h"
#include "widgets/ScreenFit.h"

#include <QStringList>
#include <QWidget>

namespace sarnith {

bool FormStorage::restoreGeometry(QWidget &window) const
{
    const QByteArray geometry = openSettings()->value(FFormName + QStringLiteral("/Geometry")).toByteArray();
    if (geometry.isEmpty() || !window.restoreGeometry(geometry))
        return false;
    // Stored on a larger screen or at a smaller font: keep it within this one.
    widgets::fitOnScreen(window);
    return true;
}

QList<int> FormStorage::columnWidths() const
{
    QList<int> widths;
    const QString text = openSettings()->value(FListName + QStringLiteral("/ColumnWidths")).toString();
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int width = part.trimmed().toInt(&ok);
        // One unreadable or negative entry discards the whole list, since a partial one would put
        // widths on the wrong columns.
        if (!ok || width < 0)
            return {};
        widths.append(width);
    }
    return widths;
}

void FormStorage::save(const QWidget &window, const QList<int> &columnWidths) const
{
    auto settings = openSettings();
    // Settings that can't be written are skipped silently, so closing the window still works.
    if (!settings->isWritable())
        return;
    settings->setValue(FFormName + QStringLiteral("/Geometry"), window.saveGeometry());
    QStringList parts;
    for (int width : columnWidths)
        parts.append(QString::number(width));
    settings->setValue(FListName + QStringLiteral("/ColumnWidths"), parts.join(QLatin1Char(',')));
    settings->sync();
}

} // namespace sarnith
