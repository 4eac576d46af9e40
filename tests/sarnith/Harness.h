/*
 * Gives a test a MainWindow whose ways to the outside end in the Harness itself. The constructor
 * puts lambdas in place of the window's DesktopServices: choices of files and folders come from
 * nextFiles and nextDirectory, while opened URLs, dialog names and exits are recorded. A test sets
 * the answers first, then triggers a command by action or button, then reads the records. Dialogs
 * are passed to onDialog, which plays the user.
 */
#pragma once

#include "sarnith/FileList.h"
#include "sarnith/MainWindow.h"
#include "sarnith/NewCabinetDialog.h"
#include "sarnith/Settings.h"
#include "support/WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sarnith::test {

// A main window whose desktop is replaced: no modal loops, nothing launched.
// No installed helper programs are found unless a test names the program
// directory they are looked for from.
struct Harness {
    explicit Harness(QStringList arguments = {QStringLiteral("sarnith"), QStringLiteral("/noquery")},
                     const std::string &helperProgramDirectory = "/nonexistent/bin/")
        : window(std::make_unique<MainWindow>(arguments, nullptr, helperProgramDirectory))
    {
        window->messages().setRecording(true);
        widgets::DesktopServices &services = window->services();
        // The lambdas capture this, so a Harness has to stay where it was built; a moved one would
        // be called at its old place.
        services.chooseFiles = [this](QWidget *) {
            ++fileDialogs;
            return nextFiles;
        };
        services.chooseDirectory = [this](QWidget *) { return nextDirectory; };
        services.openUrl = [this](const QUrl &url) { opened.append(url); };
        services.execDialog = [this](QDialog &dialog) {
            dialogs.append(dialog.objectName());
            // Without a handler a dialog counts as cancelled. Its name is recorded either way.
            return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
        };
        // Only counts, so a test carries on after Exit and can check how often it was asked for.
        services.exitProgram = [this] { ++exits; };
    }

    // Answers the next New Cabinet File dialog with these values and "&OK".
    void answerNewCab(const QString &name, const QString &directory, bool selfExtracting = false)
    {
        // Captured by value, because the dialog appears after this function has returned. The cast
        // throws if another kind of dialog comes up.
        onDialog = [=](QDialog &dialog) {
            auto &newCab = dynamic_cast<NewCabinetDialog &>(dialog);
            newCab.nameEdit()->setText(name);
            newCab.directoryEdit()->setText(directory);
            newCab.selfExtractingBox()->setChecked(selfExtracting);
            newCab.okButton()->click();
            return newCab.result();
        };
    }

    void addFiles(const QStringList &paths)
    {
        // The list stays set afterwards: a later addFiles() on the window would get the same paths
        // again.
        nextFiles = paths;
        window->addFiles();
    }

    QStringList captions() const
    {
        QStringList names;
        for (int row = 0; row < window->fileList().count(); ++row)
            names.append(window->fileList().entry(row).caption);
        return names;
    }

    QAction *action(const char *name) const { return window->action(QLatin1String(name)); }

    std::unique_ptr<MainWindow> window;
    QStringList nextFiles;
    QString nextDirectory;
    QList<QUrl> opened;
    QStringList dialogs;
    std::function<int(QDialog &)> onDialog;
    int fileDialogs = 0;
    int exits = 0;
};

} // namespace sarnith::test
