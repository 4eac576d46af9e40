#pragma once

#include "package/DistributionPackage.h"
#include "package/SetupProgramMark.h"
#include "widgets/CentredDialog.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QStackedWidget;

namespace sarnith::widgets {
class Messages;
}

namespace sarnith::wizard {

class IntroductionPage;
class ScriptPage;
class DescriptionPage;
class PassPhrasePage;
class CompletePage;

// What the wizard takes from the main window when it opens.
struct WizardStart {
    QString packageName;
    QString outputDirectory;
    // The file names of the list's rows, last row first: the setup script's order.
    QStringList fileNames;
};

// The Distribution Wizard ("Form7"): five pages that write the setup script
// (leaving Step 1), the package description (leaving Step 2), and on Finish
// the encrypted setup script and SETUP.EXE; Finish then opens the package as
// setup will (package/PackageCheck.h) and, when it would not install, warns
// and lets the author go back to Step 3 or keep it. Cancel, Close and the
// close box end it at once; what was written stays.
class DistributionWizard : public widgets::CentredDialog {
    Q_OBJECT
public:
    enum class Page {
        Introduction,
        Step1,
        Step2,
        Step3,
        Complete
    };

    // `setupImage`: the bytes written as SETUP.EXE for Linux end users; the
    // Windows program is read at Finish from the file setWindowsSetupPath() names.
    DistributionWizard(widgets::Messages &messages, const WizardStart &start, std::span<const unsigned char> setupImage,
                       QWidget *parent = nullptr);

    // Where the setup program for Windows end users is (platform/HelperPrograms.h).
    void setWindowsSetupPath(const QString &path) { FWindowsSetupPath = path; }
    // The end users' system Step 3 offers (the author's last choice); Linux
    // unless set.
    void setTarget(package::SetupTarget target);

    Page page() const;
    IntroductionPage &introductionPage() const { return *FIntroduction; }
    ScriptPage &scriptPage() const { return *FScript; }
    DescriptionPage &descriptionPage() const { return *FDescription; }
    PassPhrasePage &passPhrasePage() const { return *FPassPhrase; }
    CompletePage &completePage() const { return *FComplete; }
    // The system of the last package Finish wrote; none before one was.
    std::optional<package::SetupTarget> finishedTarget() const { return FFinishedTarget; }

private:
    void showPage(Page page);
    void writeScript();
    void writeDescription();
    void finish();
    // Checks the package as setup will open it; false to stay on Step 3.
    bool packageOpens(std::string_view passPhrase, package::SetupTarget target);

    // The setup program for Windows end users; false (and a message) when
    // it cannot be had.
    bool loadWindowsProgram(std::vector<unsigned char> &program);

    widgets::Messages &FMessages;
    std::span<const unsigned char> FSetupImage;
    QString FWindowsSetupPath;
    std::optional<package::SetupTarget> FFinishedTarget;
    package::DistributionPackage FPackage;
    QStackedWidget *FPages;
    IntroductionPage *FIntroduction;
    ScriptPage *FScript;
    DescriptionPage *FDescription;
    PassPhrasePage *FPassPhrase;
    CompletePage *FComplete;
};

} // namespace sarnith::wizard
