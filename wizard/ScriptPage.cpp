/*
 * Builds the page that gathers what the setup script needs. The constructor fills in a default
 * install directory only; the name, the output directory and the file rows start empty. All
 * controls are public members, so the wizard can fill and read them directly.
 */
#include "wizard/WizardPages.h"

#include "package/PackageFiles.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace sarnith::wizard {

ScriptPage::ScriptPage(QWidget *parent)
    : WizardPage(QStringLiteral("Step1"), parent), packageName(new QLineEdit(this)),
      outputDirectory(new QLineEdit(this)), fileList(new QListWidget(this)), installDirectory(new QLineEdit(this))
{
    packageName->setObjectName(QStringLiteral("Edit1"));
    outputDirectory->setObjectName(QStringLiteral("Edit2"));
    fileList->setObjectName(QStringLiteral("ListBox1"));
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list takes the height the other fields leave, at least a few rows.
    fileList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The Ignored policy drops the list's own size hint, so this floor keeps it from collapsing: a
    // font height of 16 pixels gives 64.
    fileList->setMinimumHeight(4 * fileList->fontMetrics().height());
    installDirectory->setObjectName(QStringLiteral("Edit3"));
    installDirectory->setText(QString::fromUtf8(package::kDefaultInstallDirectory));

    addField(QStringLiteral("Cab Name:"), packageName);
    addField(QStringLiteral("Output Directory for .inf file:"), outputDirectory);
    // Stretch 1 hands the list the spare height, which is why this page has no addStretch() to
    // compete for it.
    addField(QStringLiteral("File List:"), fileList, 1);
    addField(QStringLiteral("Install Directory: (Do not include drive)"), installDirectory);
    back = makeButton(QStringLiteral("< &Back"), QStringLiteral("backButton"));
    next = makeButton(QStringLiteral("&Next >"), QStringLiteral("nextButton"));
    cancel = makeButton(QStringLiteral("&Cancel"), QStringLiteral("cancelButton"));
    addButtonRow({back, next, cancel});
}

} // namespace sarnith::wizard
