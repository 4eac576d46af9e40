#include "sarnith/SelfExtractingPreference.h"

#include "sarnith/Settings.h"

#include <algorithm>

namespace sarnith {

namespace {

const QString kCounter = QStringLiteral("AIInt");
const QString kSetting = QStringLiteral("AISetting");
const QString kTarget = QStringLiteral("SelfExtractingTarget");

long long readNumber(const QString &name)
{
    return parseSettingNumber(openSettings()->value(name).toString()).value_or(0);
}

void writeText(const QString &name, const QString &value)
{
    auto settings = openSettings();
    // A settings store that cannot be written is left alone, silently.
    if (!settings->isWritable())
        return;
    settings->setValue(name, value);
    settings->sync();
}

} // namespace

bool SelfExtractingPreference::windowsTarget()
{
    return openSettings()->value(kTarget).toString() == QStringLiteral("windows");
}

void SelfExtractingPreference::setWindowsTarget(bool windows)
{
    writeText(kTarget, windows ? QStringLiteral("windows") : QStringLiteral("linux"));
}

bool SelfExtractingPreference::learnedDefault()
{
    return readNumber(kSetting) != 0;
}

long long SelfExtractingPreference::counter()
{
    return readNumber(kCounter);
}

void SelfExtractingPreference::learn(bool selfExtracting)
{
    long long n = counter();
    // Stored values far outside 0..3 must not overflow on the way back in.
    n = std::clamp<long long>(n, -1, 4);
    n = selfExtracting ? n + 1 : n - 1;
    n = std::clamp<long long>(n, 0, 3);
    writeText(kCounter, QString::number(n));
    if (n == 0)
        writeText(kSetting, QStringLiteral("0"));
    else if (n == 3)
        writeText(kSetting, QStringLiteral("1"));
}

} // namespace sarnith
