#pragma once

#include <QIcon>

namespace sarnith::widgets {

// The freedesktop icon theme the programs depend on. Used where the desktop
// names no theme (or one without these icons), so that file types and message
// boxes get drawn icons instead of blank or built-in ones.
inline const char *const kFallbackIconTheme = "Adwaita";

inline void useFallbackIconTheme()
{
    QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackIconTheme));
}

} // namespace sarnith::widgets
