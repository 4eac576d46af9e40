/*
 * Builds the wizard's opening page in its constructor: fixed paragraphs, then a stretch, then
 * three buttons kept in public members for the wizard to act on.
 */
#include "wizard/WizardPages.h"

#include <QPushButton>

namespace sarnith::wizard {

IntroductionPage::IntroductionPage(QWidget *parent) : WizardPage(QStringLiteral("Panel1"), parent)
{
    addText(QStringLiteral(
        "This wizard is designed to help you make a basic INF file, for use with the Setup API.  If your INF file is "
        "intended for use with an encrypted cab file, you can choose to create a setup.exe which requires the user "
        "to enter your Pass Phrase to install."));
    addText(QStringLiteral(
        "Please fill in all of the information requested, as this will help to make a problem free setup package."));
    addText(QStringLiteral("If you are ready to continue, please click Next >.  Otherwise click cancel.  You can  "
                           "return to a previous page to make changes at any point in the process."));
    // Takes up the spare height, so that the button row added last sits at the bottom of the page.
    addStretch();
    back = makeButton(QStringLiteral("< &Back"), QStringLiteral("backButton"));
    // No page comes before this one; the disabled button still keeps its place in the row.
    back->setEnabled(false);
    next = makeButton(QStringLiteral("&Next >"), QStringLiteral("nextButton"));
    cancel = makeButton(QStringLiteral("&Cancel"), QStringLiteral("cancelButton"));
    addButtonRow({back, next, cancel});
}

} // namespace sarnith::wizard
