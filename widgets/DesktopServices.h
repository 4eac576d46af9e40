#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>

class QDialog;
class QWidget;

namespace sarnith::widgets {

// Whatever a window hands to the desktop; tests replace these. A window fills
// the members it uses; systemDesktopServices() gives the real ones where no
// window is needed to provide them.
struct DesktopServices {
    // Files to open; empty when cancelled.
    std::function<QStringList(QWidget *parent)> chooseFiles;
    // A folder; empty when cancelled.
    std::function<QString(QWidget *parent)> chooseDirectory;
    // Web pages, mail addresses and documents; the result is not looked at.
    std::function<void(const QUrl &url)> openUrl;
    // Shows a modal dialog and returns its result.
    std::function<int(QDialog &dialog)> execDialog;
    // Ends the program.
    std::function<void()> exitProgram;
};

// openUrl through the desktop's default handler, execDialog as a modal loop,
// chooseDirectory as the standard folder dialog; the others are left empty.
DesktopServices systemDesktopServices();

} // namespace sarnith::widgets
