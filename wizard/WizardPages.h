#pragma once

#include "wizard/WizardPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sarnith::wizard {

// The five pages of the Distribution Wizard. Each holds its texts, fields and
// buttons; what the buttons do is the wizard's (DistributionWizard).

class IntroductionPage : public WizardPage {
    Q_OBJECT
public:
    explicit IntroductionPage(QWidget *parent);
    QPushButton *back, *next, *cancel;
};

// Step 1: the setup script.
class ScriptPage : public WizardPage {
    Q_OBJECT
public:
    explicit ScriptPage(QWidget *parent);
    QLineEdit *packageName, *outputDirectory;
    QListWidget *fileList;
    QLineEdit *installDirectory;
    QPushButton *back, *next, *cancel;
};

// Step 2: the package description.
class DescriptionPage : public WizardPage {
    Q_OBJECT
public:
    explicit DescriptionPage(QWidget *parent);
    QLabel *result;
    QLineEdit *title, *description, *readme;
    QPushButton *back, *next, *cancel;
};

// Step 3: the pass phrase.
class PassPhrasePage : public WizardPage {
    Q_OBJECT
public:
    explicit PassPhrasePage(QWidget *parent);
    QLineEdit *passPhrase;
    // SETUP.EXE for Windows end users instead of Linux ones.
    QCheckBox *forWindows;
    QPushButton *back, *finish, *cancel;
};

class CompletePage : public WizardPage {
    Q_OBJECT
public:
    explicit CompletePage(QWidget *parent);
    QLabel *directory, *files;
    QPushButton *close;
};

} // namespace sarnith::wizard
