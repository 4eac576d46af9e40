/*
 * Runs a five-page dialog that turns the user's entries into a distribution package. The pages
 * hold the controls; the wizard connects their buttons and collects the answers in FPackage, which
 * the steps fill in turn: writeScript takes names, directories and files, writeDescription the
 * setup texts, and finish seals the script, writes the setup program and opens the result as a
 * check. A step whose writing fails reports it through FMessages and leaves its page showing.
 * Later steps rely on what earlier ones stored, such as the output directory.
 */
#include "wizard/DistributionWizard.h"

#include "crypto/PassPhrase.h"
#include "package/PackageCheck.h"
#include "package/ScriptNames.h"
#include "package/Texts.h"
#include "platform/SecureZero.h"
#include "widgets/Messages.h"
#include "wizard/WizardPages.h"
#include "wizard/WizardStrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <exception>

namespace sarnith::wizard {

namespace {

std::string text(const QLineEdit *field)
{
    return field->text().toStdString();
}

QString qText(const std::string &text)
{
    return QString::fromStdString(text);
}

// Indexed by Page in showPage, so the order here, the order of Page and the order in which the
// pages join FPages must agree.
const char *const kCaptions[] = {
    "Distribution Wizard - Introduction", "Distribution Wizard - Step 1",   "Distribution Wizard - Step 2",
    "Distribution Wizard - Step 3",       "Distribution Wizard - Complete",
};

// 451 x 299 when the pages fit in it, as they do at the standard font; for
// larger fonts the smallest size of the same shape that holds every page.
QSize fittingSize(QLayout &layout)
{
    constexpr int kWidth = 451, kHeight = 299;
    const QSize minimum = layout.totalMinimumSize();
    // Widens by 8 until the height fits the shape. If the pages need a height of 350 whatever the
    // width, 350 * 451 = 157850 is first reached at 531 (531 * 299 = 158769), giving 531 x 350.
    // The limit of four times kWidth ends the search when widening does not help.
    for (int width = std::max(kWidth, minimum.width());; width += 8) {
        const int height = std::max(minimum.height(), layout.hasHeightForWidth() ? layout.totalHeightForWidth(width)
                                                                                 : layout.totalSizeHint().height());
        if (height * kWidth <= width * kHeight || width > 4 * kWidth)
            return {width, std::max(kHeight, height)};
    }
}

} // namespace

DistributionWizard::DistributionWizard(widgets::Messages &messages, const WizardStart &start,
                                       std::span<const unsigned char> setupImage, QWidget *parent)
    : CentredDialog(parent, widgets::TitleBarButtons::Close), FMessages(messages), FSetupImage(setupImage),
      FPages(new QStackedWidget(this)), FIntroduction(new IntroductionPage(FPages)), FScript(new ScriptPage(FPages)),
      FDescription(new DescriptionPage(FPages)), FPassPhrase(new PassPhrasePage(FPages)),
      FComplete(new CompletePage(FPages))
{
    setObjectName(QStringLiteral("Form7"));
    setModal(true);
    // The order of insertion gives each page the index that showPage and page() convert from and
    // to Page.
    for (QWidget *page :
         {static_cast<QWidget *>(FIntroduction), static_cast<QWidget *>(FScript), static_cast<QWidget *>(FDescription),
          static_cast<QWidget *>(FPassPhrase), static_cast<QWidget *>(FComplete)})
        FPages->addWidget(page);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    layout->addWidget(new WizardStrip(this));
    layout->addWidget(FPages, 1);

    FScript->packageName->setText(start.packageName);
    FScript->outputDirectory->setText(start.outputDirectory);
    FScript->fileList->addItems(start.fileNames);

    auto on = [this](QPushButton *button, auto handler) { connect(button, &QPushButton::clicked, this, handler); };
    on(FIntroduction->next, [this] { showPage(Page::Step1); });
    on(FScript->back, [this] { showPage(Page::Introduction); });
    on(FScript->next, [this] { writeScript(); });
    on(FDescription->back, [this] { showPage(Page::Step1); });
    on(FDescription->next, [this] { writeDescription(); });
    on(FPassPhrase->back, [this] { showPage(Page::Step2); });
    on(FPassPhrase->finish, [this] { finish(); });
    // Close on the last page rejects as well, so the dialog's result does not tell success from
    // cancelling; finish() notes success in FFinishedTarget.
    for (QPushButton *cancel :
         {FIntroduction->cancel, FScript->cancel, FDescription->cancel, FPassPhrase->cancel, FComplete->close})
        on(cancel, [this] { reject(); });

    showPage(Page::Introduction);
}

void DistributionWizard::setTarget(package::SetupTarget target)
{
    FPassPhrase->forWindows->setChecked(target == package::SetupTarget::Windows);
}

DistributionWizard::Page DistributionWizard::page() const
{
    return Page(FPages->currentIndex());
}

void DistributionWizard::showPage(Page page)
{
    auto *shown = static_cast<WizardPage *>(FPages->widget(int(page)));
    FPages->setCurrentWidget(shown);
    setWindowTitle(QString::fromLatin1(kCaptions[int(page)]));
    // A long directory in a page's lines may need more room than the pages had.
    setFixedSize(fittingSize(*layout()));
    // One default button in the dialog: the page's own, or none.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setDefault(button == shown->defaultButton());
}

void DistributionWizard::writeScript()
{
    FPackage.packageName = text(FScript->packageName);
    FPackage.outputDirectory = text(FScript->outputDirectory);
    FPackage.installDirectory = text(FScript->installDirectory);
    // The user may come back to this page and click Next again; without clearing, the files would
    // be listed twice.
    FPackage.fileNames.clear();
    for (int row = 0; row < FScript->fileList->count(); ++row)
        FPackage.fileNames.push_back(FScript->fileList->item(row)->text().toStdString());
    try {
        FPackage.writeScript();
    } catch (const package::ScriptNameError &e) {
        // Nothing was written: the name and the reason, and the page stays.
        FMessages.errorWithHelp(qText(package::scriptErrorText(FPackage.packageName)) + "\n\n" + qText(e.what()), 1);
        return;
    } catch (const std::exception &) {
        FMessages.errorWithHelp(qText(package::scriptErrorText(FPackage.packageName)), 1);
        return;
    }
    QApplication::processEvents();
    FDescription->result->setText(qText(package::scriptWrittenText(FPackage.packageName, FPackage.outputDirectory)));
    showPage(Page::Step2);
}

void DistributionWizard::writeDescription()
{
    FPackage.title = text(FDescription->title);
    FPackage.description = text(FDescription->description);
    FPackage.readme = text(FDescription->readme);
    // The last page's texts are set here, from the data just gathered; finish() shows that page
    // without touching them.
    FComplete->directory->setText(qText(package::completeDirectoryText(FPackage.outputDirectory)));
    QStringList files;
    for (const std::string &file : FPackage.distributedFiles())
        files << qText(file);
    FComplete->files->setText(files.join(QLatin1Char('\n')));
    try {
        FPackage.writeDescription();
    } catch (const std::exception &e) {
        FMessages.generalError(QString::fromStdString(e.what()));
        return;
    }
    showPage(Page::Step3);
}

// Checks the pass phrase, loads the Windows program when that is the target, seals the script,
// writes the setup program and tests the package, in that order. `done` carries the outcome: a
// failed step shows its message and leaves `done` false, and the page then stays for another try.
void DistributionWizard::finish()
{
    const auto target =
        FPassPhrase->forWindows->isChecked() ? package::SetupTarget::Windows : package::SetupTarget::Linux;
    QByteArray passPhrase = FPassPhrase->passPhrase->text().toUtf8();
    // A view into passPhrase's bytes, not a copy: the array must not change or be wiped until
    // packageOpens has used the key.
    const std::string_view key(passPhrase.constData(), std::size_t(passPhrase.size()));
    bool done = false;
    // Declared out here because setupImage may come to view it, so it must outlive the call of
    // writeSetupProgram.
    std::vector<unsigned char> windowsProgram;
    std::span<const unsigned char> setupImage = FSetupImage;
    // The field holds at most 56 characters; more than 65 UTF-8 bytes are the
    // cipher's to refuse, which the encryption error reports.
    if (crypto::checkPassPhrase(key, false) == crypto::PassPhraseProblem::TooShort) {
        FMessages.error(QString::fromStdString(crypto::passPhraseProblemText(crypto::PassPhraseProblem::TooShort)));
        FPassPhrase->passPhrase->setFocus();
    } else if (target == package::SetupTarget::Windows && !loadWindowsProgram(windowsProgram)) {
        // Nothing written: the installation lacks the program for Windows.
    } else {
        if (target == package::SetupTarget::Windows)
            setupImage = windowsProgram;
        try {
            FPackage.sealScript(key);
            done = true;
        } catch (const std::exception &) {
            FMessages.error(qText(package::sealErrorText(FPackage.scriptPath())));
        }
        // Skipped when sealing failed, as `done` is tested first; a failed write takes `done`
        // back.
        if (done && !FPackage.writeSetupProgram(setupImage)) {
            FMessages.error(qText(package::setupProgramErrorText(FPackage.setupProgramPath())));
            done = false;
        }
    }
    // The package just written is opened as setup will open it: a package
    // that would not install is announced only if the author keeps it.
    if (done)
        done = packageOpens(key, target);
    // Comes after the last use of `key` and outside the test of `done`, so a failed attempt clears
    // this copy too.
    platform::secureZero(passPhrase.data(), std::size_t(passPhrase.size()));
    if (done) {
        FFinishedTarget = target;
        showPage(Page::Complete);
    }
}

// Called from the condition chain of finish(): false ends the attempt there, before anything is
// sealed, with the reason already shown.
bool DistributionWizard::loadWindowsProgram(std::vector<unsigned char> &program)
{
    try {
        program = package::loadSetupProgram(FWindowsSetupPath.toStdString(), package::SetupTarget::Windows);
        return true;
    } catch (const package::SetupProgramError &e) {
        FMessages.error(qText(package::setupProgramErrorText(FPackage.setupProgramPath())) + "\n\n" + qText(e.what()));
        return false;
    }
}

bool DistributionWizard::packageOpens(std::string_view passPhrase, package::SetupTarget target)
{
    // Paired with the restore below, which comes before the warning so that the box appears with
    // the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const package::PackageCheckResult check =
        package::checkPackage(FPackage.outputDirectory, passPhrase, nullptr, target);
    QApplication::restoreOverrideCursor();
    if (check.installs())
        return true;
    const auto answer = FMessages.show(widgets::Messages::Kind::Warning,
                                       qText(package::packageFaultText(FPackage.outputDirectory, check.fault())),
                                       QMessageBox::Yes | QMessageBox::No);
    // Yes, the default button, stays on the page with the pass phrase focused; No accepts the
    // package as it is. Testing against No makes any other answer count as staying.
    if (answer != QMessageBox::No) {
        FPassPhrase->passPhrase->setFocus();
        return false;
    }
    return true;
}

} // namespace sarnith::wizard
