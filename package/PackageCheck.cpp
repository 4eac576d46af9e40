#include "package/PackageCheck.h"

#include "cabinet/CabinetCheck.h"
#include "cabinet/CabinetError.h"
#include "cabinet/CabinetReader.h"
#include "crypto/PassPhrase.h"
#include "package/InstallPlan.h"
#include "package/InstallTargets.h"
#include "package/PackageDescription.h"
#include "package/PackageFiles.h"
#include "package/Readme.h"
#include "package/SetupProgramMark.h"
#include "package/Unlock.h"
#include "package/WindowsPackageNames.h"
#include "platform/Directory.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/PrintableText.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace sarnith::package {

namespace {

std::string shown(const std::string &name)
{
    return platform::printableText(name);
}

// Each check is setup's own step, run as setup runs it; a fault is that
// step's refusal in words.
class Checker {
public:
    Checker(const std::string &directory, std::string_view passPhrase, PackageCheckReporter *reporter,
            std::optional<SetupTarget> target)
        : FDirectory(directory), FPassPhrase(passPhrase), FReporter(reporter), FExpected(target)
    {
    }

    PackageCheckResult run()
    {
        FTarget = FExpected ? *FExpected : foundTarget();
        using Step = bool (Checker::*)();
        const Step steps[] = {&Checker::description, &Checker::passPhrase, &Checker::script,      &Checker::cabinet,
                              &Checker::files,       &Checker::readme,     &Checker::setupProgram};
        for (const Step next : steps)
            if (!(this->*next)() || (FReporter && FReporter->cancelled()))
                return std::move(FResult);
        FResult.finished = true;
        return std::move(FResult);
    }

private:
    bool step(const char *name, bool passed, const std::string &detail)
    {
        FResult.steps.push_back({name, passed, detail});
        if (FReporter)
            FReporter->checked(FResult.steps.back());
        return passed;
    }
    bool fault(const char *name, const std::string &detail) { return step(name, false, detail); }

    std::string where() const { return shown(FDirectory); }
    bool forWindows() const { return FTarget == SetupTarget::Windows; }

    // The system of the SETUP.EXE there; Linux when it is none of ours (its
    // own step says why).
    SetupTarget foundTarget() const
    {
        try {
            const platform::File program =
                platform::File::openRegular(setupProgramPath(FDirectory), platform::File::Access::Read);
            return setupProgramTarget(program).value_or(SetupTarget::Linux);
        } catch (const platform::IoError &) {
            return SetupTarget::Linux;
        }
    }
    // Why a package file cannot be opened, in words.
    std::string unopened(const std::string &name, const platform::IoError &e) const
    {
        if (e.code() == ENOENT)
            return shown(name) + " is missing from " + where();
        if (e.code() == EINVAL)
            return shown(name) + " in " + where() + " is not a regular file";
        return "cannot read " + shown(name) + " in " + where() + ": " + platform::errnoText(e.code());
    }

    bool description()
    {
        constexpr const char *kStep = "setup.ini";
        try {
            FPackage = loadPackageDescription(FDirectory);
        } catch (const platform::IoError &e) {
            if (e.code() == EFBIG)
                return fault(kStep, std::string(kDescriptionFileName) + " in " + where()
                                        + " is too large for a package description: setup reads it as missing");
            return fault(kStep, unopened(kDescriptionFileName, e));
        }
        for (const PackageFileKey key :
             {PackageFileKey::EncryptedScript, PackageFileKey::Cabinet, PackageFileKey::EncryptedCabinet})
            if (const std::string problem = fileNameProblem(FPackage, key); !problem.empty())
                return fault(kStep, problem);
        if (forWindows())
            for (const std::string *name : {&FPackage.encryptedScript, &FPackage.cabinet, &FPackage.encryptedCabinet})
                if (const std::string problem = windowsPackageFileProblem(*name); !problem.empty())
                    return fault(kStep, "setup.ini names a file SETUP.EXE cannot open on Windows: " + problem);
        return step(kStep, true,
                    "setup script " + shown(FPackage.encryptedScript) + ", cabinet " + shown(FPackage.encryptedCabinet)
                        + " into " + shown(FPackage.cabinet) + ", readme " + platform::quotedName(FPackage.readme));
    }

    bool passPhrase()
    {
        constexpr const char *kStep = "pass phrase";
        const auto problem = crypto::checkPassPhrase(FPassPhrase);
        const std::size_t characters = platform::utf8Length(FPassPhrase);
        if (problem == crypto::PassPhraseProblem::TooShort || problem == crypto::PassPhraseProblem::TooManyCharacters)
            return fault(kStep, "the pass phrase holds " + std::to_string(characters) + " characters; setup takes "
                                    + std::to_string(crypto::kMinPassPhraseCharacters) + " to "
                                    + std::to_string(crypto::kMaxPassPhraseCharacters));
        if (problem != crypto::PassPhraseProblem::None)
            return fault(kStep, crypto::passPhraseProblemText(problem));
        return step(kStep, true, std::to_string(characters) + " characters, as setup's field takes");
    }

    bool script()
    {
        constexpr const char *kStep = "setup script";
        const std::string &name = FPackage.encryptedScript;
        FGate.emplace(FDirectory, FPackage);
        try {
            if (!FGate->unlockSetupScript(FPassPhrase))
                return fault(kStep, shown(name) + " does not decrypt to a setup script under this pass phrase");
        } catch (const UnlockError &e) {
            return fault(kStep, e.what());
        }
        return step(kStep, true, shown(name) + " decrypts to a setup script that begins with the marker line");
    }

    bool cabinet()
    {
        constexpr const char *kStep = "cabinet";
        const std::string &name = FPackage.encryptedCabinet;
        try {
            FGate->unlockCabinet(FPassPhrase);
            cabinet::checkCabinet(FGate->cabinet());
            const std::size_t count =
                cabinet::CabinetReader::openDescriptor(FGate->cabinet().handle(), FGate->cabinetPath())
                    .entries()
                    .size();
            return step(kStep, true,
                        shown(name) + " decrypts to a cabinet of " + std::to_string(count)
                            + " file(s); every data block read, its checksum right");
        } catch (const UnlockError &e) {
            return fault(kStep, e.what());
        } catch (const cabinet::CabinetError &e) {
            return fault(kStep, shown(name) + " decrypts to a damaged cabinet: " + shown(e.what()));
        }
    }

    bool files()
    {
        constexpr const char *kStep = "files";
        InstallSource source;
        source.script = &FGate->script();
        source.cabinets.emplace_back(FGate->cabinetName(), &FGate->cabinet());
        try {
            if (forWindows())
                return windowsFiles(source);
            const InstallPlan plan = planInstall(source, installRoot());
            InstallTargets(plan).check();
            if (plan.files.empty())
                return step(kStep, true, "the setup script installs no file");
            return step(kStep, true,
                        std::to_string(plan.files.size()) + " file(s) of " + std::to_string(plan.totalBytes)
                            + " bytes, all in the cabinet, into " + shown(plan.directoryPath(0)));
        } catch (const InstallError &e) {
            return fault(kStep, "the setup script cannot be installed: " + shown(e.what()));
        }
    }

    // Planned as the engine plans; the names held to Windows' rules instead
    // of this system's file systems, which the end user's machine is not.
    bool windowsFiles(const InstallSource &source)
    {
        constexpr const char *kStep = "files";
        const InstallPlan plan = planInstall(source, kWindowsInstallRoot);
        if (const std::string problem = windowsPlanProblem(plan); !problem.empty())
            return fault(kStep, problem);
        if (plan.files.empty())
            return step(kStep, true, "the setup script installs no file");
        return step(kStep, true,
                    std::to_string(plan.files.size()) + " file(s) of " + std::to_string(plan.totalBytes)
                        + " bytes, all in the cabinet, into " + shown(windowsDirectoryPath(plan, 0))
                        + " on Windows, every name one Windows takes");
    }

    bool readme()
    {
        constexpr const char *kStep = "readme";
        if (FPackage.readme.empty())
            return fault(kStep, "setup.ini names no readme file (a3 is empty)");
        if (const std::string problem = fileNameProblem(FPackage, PackageFileKey::Readme); !problem.empty())
            return fault(kStep, problem + "; setup shows no readme");
        if (forWindows())
            if (const std::string problem = windowsPackageFileProblem(FPackage.readme); !problem.empty())
                return fault(kStep, "the readme cannot be opened on Windows: " + problem + "; setup shows no readme");
        try {
            openReadme(FDirectory, FPackage);
            return step(kStep, true, shown(FPackage.readme) + " is there");
        } catch (const platform::IoError &e) {
            if (e.code() == ENOENT)
                return fault(kStep, "the readme " + shown(FPackage.readme) + " is missing from " + where());
            if (e.code() == ELOOP)
                return fault(kStep, "the readme " + shown(FPackage.readme) + " in " + where()
                                        + " is a symbolic link; setup reads only a file lying there itself");
            if (e.code() == EINVAL)
                return fault(kStep, "the readme " + shown(FPackage.readme) + " in " + where()
                                        + " is not a regular file; setup shows no readme");
            return fault(kStep, "cannot read the readme " + shown(FPackage.readme) + " in " + where() + ": "
                                    + platform::errnoText(e.code()));
        }
    }

    bool setupProgram()
    {
        constexpr const char *kStep = "SETUP.EXE";
        try {
            const platform::File program =
                platform::File::openRegular(setupProgramPath(FDirectory), platform::File::Access::Read);
            if (const std::string problem = setupProgramProblem(program, kSetupProgramFileName, FExpected);
                !problem.empty())
                return fault(kStep, problem);
            if (forWindows())
                return step(kStep, true, "the setup program Sarnith writes for Windows end users");
            return step(kStep, true, "the setup program Sarnith writes, executable");
        } catch (const platform::IoError &e) {
            return fault(kStep, unopened(kSetupProgramFileName, e));
        }
    }

    std::string FDirectory;
    std::string_view FPassPhrase;
    PackageCheckReporter *FReporter;
    std::optional<SetupTarget> FExpected;
    SetupTarget FTarget = SetupTarget::Linux;
    PackageCheckResult FResult;
    PackageDescription FPackage;
    // Setup's gate, and with it the private folder of the decrypted files,
    // removed when the check ends.
    std::optional<PackageGate> FGate;
};

} // namespace

bool PackageCheckResult::installs() const
{
    if (!finished)
        return false;
    for (const PackageCheckStep &s : steps)
        if (!s.passed)
            return false;
    return true;
}

std::string PackageCheckResult::fault() const
{
    for (const PackageCheckStep &s : steps)
        if (!s.passed)
            return s.detail;
    return {};
}

PackageCheckResult checkPackage(const std::string &directory, std::string_view passPhrase,
                                PackageCheckReporter *reporter, std::optional<SetupTarget> target)
{
    return Checker(directory, passPhrase, reporter, target).run();
}

} // namespace sarnith::package
