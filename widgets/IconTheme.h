#pragma once

#include <QIcon>
#include <QStandardPaths>
#include <QStringList>

namespace sarnith::widgets {

// The freedesktop icon theme the programs depend on. Used where the desktop
// names no theme (or one without these icons), so that file types and message
// boxes get drawn icons instead of blank or built-in ones.
inline const char *const kFallbackIconTheme = "Adwaita";

inline void useFallbackIconTheme()
{
    QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackIconTheme));
    // Some platform plugins (offscreen, minimal) name no place to look for
    // themes at all: add the data directories' icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList installed = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString &folder : installed)
        if (!paths.contains(folder))
            paths << folder;
    QIcon::setThemeSearchPaths(paths);
    // Without a theme of its own Qt never turns to the fallback.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QString::fromLatin1(kFallbackIconTheme));
}

} // namespace sarnith::widgets
