/*
 * Lays out the wizard's last page; `directory` and `files` get their text from
 * DistributionWizard::writeDescription, before the page is reached.
 */
#include "wizard/WizardPages.h"

#include <QLabel>
#include <QPushButton>

namespace sarnith::wizard {

CompletePage::CompletePage(QWidget *parent) : WizardPage(QStringLiteral("Panel5"), parent)
{
    addText(QStringLiteral("Sucess!  Your distribution package is now ready."));
    addText(QStringLiteral("These are the files you need to distrubute to your user."));
    directory = addComposedText(QStringLiteral("Label18"));
    files = addComposedText(QStringLiteral("Label19"));
    addText(QStringLiteral("Remember you should only tell another person the Pass Phrase if you can do so securely."));
    addStretch();
    // The wizard connects this to reject(), like the Cancel buttons of the other pages.
    close = makeButton(QStringLiteral("&Close"), QStringLiteral("closeButton"));
    setDefaultButton(close);
    addButtonRow({close});
}

} // namespace sarnith::wizard
