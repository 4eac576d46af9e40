/*
 * Builds the page that takes the pass phrase and the choice of the end users' system. The
 * constructor creates both input controls, then stacks them with the texts and buttons in the
 * order of the calls. Nothing is checked or encrypted here; the controls are public members for
 * the wizard to use.
 */
#include "wizard/WizardPages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace sarnith::wizard {

PassPhrasePage::PassPhrasePage(QWidget *parent)
    : WizardPage(QStringLiteral("Panel4"), parent), passPhrase(new QLineEdit(this)),
      forWindows(new QCheckBox(QStringLiteral("Make SETUP.EXE for &Windows end users"), this))
{
    addText(QStringLiteral("Finally you must enter your Pass Phrase so the last of the setup files can be encrypted. "
                           " Once you have entered your Pass Phrase, you can click Finish."));
    addText(QStringLiteral("NOTE:  Your Pass Phrase must be the same as the one you used to encrypt your cab file."));
    passPhrase->setObjectName(QStringLiteral("Edit7"));
    // Masks the characters on screen only; text() still returns what was typed.
    passPhrase->setEchoMode(QLineEdit::Password);
    // As long as setup's field can take: a longer pass phrase would make a
    // package that nobody can open.
    passPhrase->setMaxLength(56);
    addField(QStringLiteral("Please enter your Pass Phrase:"), passPhrase);
    forWindows->setObjectName(QStringLiteral("WindowsTarget"));
    forWindows->setToolTip(QStringLiteral("Write the setup program for Windows instead of Linux; the other package "
                                          "files are the same for both"));
    addSpacing(6);
    // Goes in without addField(), since a check box carries its own caption.
    addWidget(forWindows);
    addStretch();
    back = makeButton(QStringLiteral("< &Back"), QStringLiteral("backButton"));
    finish = makeButton(QStringLiteral("&Finish"), QStringLiteral("finishButton"));
    // Only stores the pointer; the wizard makes it the dialog's default while this page shows.
    setDefaultButton(finish);
    cancel = makeButton(QStringLiteral("&Cancel"), QStringLiteral("cancelButton"));
    addButtonRow({back, finish, cancel});
}

} // namespace sarnith::wizard
