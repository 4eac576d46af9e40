#include "sarnith/Settings.h"

namespace sarnith {

std::unique_ptr<QSettings> openSettings()
{
    auto settings = std::make_unique<QSettings>(QStringLiteral("Vantrel Corp."), QStringLiteral("Sarnith"));
    settings->beginGroup(QStringLiteral("v6.0"));
    return settings;
}

std::optional<qlonglong> parseSettingNumber(const QString &text)
{
    bool ok = false;
    qlonglong value = 0;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        const QString digits = text.mid(2);
        // toLongLong would take a second sign or prefix; digits only here.
        if (!digits.isEmpty() && !digits.startsWith(QLatin1Char('-')) && !digits.startsWith(QLatin1Char('+')))
            value = digits.toLongLong(&ok, 16);
    } else {
        value = text.toLongLong(&ok, 10);
    }
    if (!ok)
        return std::nullopt;
    return value;
}

QString settingText(const QString &name, const QString &fallback)
{
    const QString value = openSettings()->value(name).toString();
    return value.isEmpty() ? fallback : value;
}

cabinet::Compression storedCompression()
{
    const QString text = openSettings()->value(QStringLiteral("Compression")).toString();
    return cabinet::Compression::parse(text.toStdString()).value_or(cabinet::Compression{});
}

void storeCompression(const cabinet::Compression &compression)
{
    auto settings = openSettings();
    // A settings store that cannot be written is left alone, silently.
    if (!settings->isWritable())
        return;
    settings->setValue(QStringLiteral("Compression"), QString::fromStdString(compression.text()));
    settings->sync();
}

package::SetupTarget storedSetupTarget()
{
    const QString text = openSettings()->value(QStringLiteral("SetupTarget")).toString();
    return package::parseSetupTarget(text.toStdString()).value_or(package::SetupTarget::Linux);
}

void storeSetupTarget(package::SetupTarget target)
{
    auto settings = openSettings();
    if (!settings->isWritable())
        return;
    settings->setValue(QStringLiteral("SetupTarget"), QString::fromLatin1(package::setupTargetName(target)));
    settings->sync();
}

} // namespace sarnith
