#pragma once

// setup's windows in this process, on a package of the kit.

#include "setup/PackageKit.h"
#include "setupwindows/PassPhraseDialog.h"
#include "setupwindows/SetupSession.h"

#include <QString>
#include <QStringList>

#include <ostream>

namespace sarnith::test {

// A run of setup's windows on the package in `directory`, message boxes
// recorded, up to the gate on screen. The engine is the setup program there.
struct Gate {
    explicit Gate(const fs::path &directory);

    setup::PassPhraseDialog &dialog() { return session.passPhraseDialog(); }
    // Types `passPhrase` into the empty field and presses "&Next >".
    void next(const QString &passPhrase);
    // The texts of the boxes shown since the last call.
    QStringList shown();

    setup::SetupSession session;
};

} // namespace sarnith::test

// Readable failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(" | ").toStdString() << ']';
}
QT_END_NAMESPACE
