/*
 * Builds the page that asks for the setup title, description and readme name. It only creates the
 * controls: the wizard connects the buttons, sets `result`, and reads the three fields in
 * writeDescription when Next is clicked.
 */
#include "wizard/WizardPages.h"

#include "package/PackageFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sarnith::wizard {

DescriptionPage::DescriptionPage(QWidget *parent)
    : WizardPage(QStringLiteral("Panel2"), parent), title(new QLineEdit(this)), description(new QLineEdit(this)),
      readme(new QLineEdit(this))
{
    // Filled by DistributionWizard::writeScript just before this page is shown, since its text is
    // made from the package name and output directory entered on the page before.
    result = addComposedText(QStringLiteral("Label2"));
    addText(QStringLiteral("If you wish to create a setup.exe for your encrypted cab file, fill in the information "
                           "requested below and click Next.  If you wish to finish here, click Cancel."));
    title->setObjectName(QStringLiteral("Edit4"));
    description->setObjectName(QStringLiteral("Edit5"));
    readme->setObjectName(QStringLiteral("Edit6"));
    // A preset the user may overwrite; the wizard takes whatever the field holds on Next.
    readme->setText(QString::fromUtf8(package::kDefaultReadmeName));
    addField(QStringLiteral("Please enter your Setup Title (This appears at the top of the setup window:)"), title);
    addField(QStringLiteral("Enter a brief description of what you are installing:"), description);
    addField(QStringLiteral("Readme File Name (do not include path:)"), readme);
    addStretch();
    back = makeButton(QStringLiteral("&< &Back"), QStringLiteral("backButton"));
    next = makeButton(QStringLiteral("&Next >"), QStringLiteral("nextButton"));
    cancel = makeButton(QStringLiteral("&Cancel"), QStringLiteral("cancelButton"));
    addButtonRow({back, next, cancel});
}

} // namespace sarnith::wizard
