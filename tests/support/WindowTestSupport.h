#pragma once

// What every window test shares: settings and files of its own, and the
// message boxes the window would have shown, read back instead of shown.

#include "widgets/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace sarnith::test {

// Every test gets settings of its own in a fresh directory and starts with
// the program's title.
class SettingsSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FConfig.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FConfig.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FConfig.path());
        widgets::setApplicationTitle(QStringLiteral("Sarnith Pro"));
        ASSERT_TRUE(FFiles.isValid());
    }

    void setSetting(const QString &name, const QString &value) { openSettings()->setValue(name, value); }
    QVariant setting(const QString &name) { return openSettings()->value(name); }

    // A file with some content in the scratch directory; returns its path.
    QString makeFile(const QString &name, const QByteArray &content = "some content\n")
    {
        const QString path = FFiles.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir FConfig;
    QTemporaryDir FFiles;
};

// The texts of the boxes a recording Messages has noted, oldest first.
inline QStringList boxTexts(const widgets::Messages &messages)
{
    QStringList texts;
    for (const widgets::Messages::Shown &box : messages.shown())
        texts.append(box.text);
    return texts;
}

} // namespace sarnith::test

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
