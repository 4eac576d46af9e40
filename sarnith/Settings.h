#pragma once

#include "cabinet/Compression.h"
#include "package/SetupProgramMark.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace sarnith {

// The program's settings: organisation "Vantrel Corp.", application "Sarnith",
// everything under the group "v6.0". Each read and write opens them anew.
std::unique_ptr<QSettings> openSettings();

// A stored number: decimal, or hexadecimal after "0x" / "0X". Nothing when the
// text is not a number.
std::optional<qlonglong> parseSettingNumber(const QString &text);

// A text setting with its default when absent or empty.
QString settingText(const QString &name, const QString &fallback);

// The cabinet compression last chosen in New Cabinet File ("Compression":
// "mszip" or "lzx:15" to "lzx:21"); MSZIP when absent or unreadable.
cabinet::Compression storedCompression();
void storeCompression(const cabinet::Compression &compression);

// The end users' system the Distribution Wizard last made SETUP.EXE for
// ("SetupTarget": "linux" or "windows"); Linux when absent or unreadable.
package::SetupTarget storedSetupTarget();
void storeSetupTarget(package::SetupTarget target);

} // namespace sarnith
