#include "package/PackageCheck.h"

#include "cabinet/CabinetCheck.h"
#include "cabinet/CabinetError.h"
#include "cabinet/CabinetFormat.h"
#include "cabinet/CabinetReader.h"
#include "crypto/Blowunit.h"
#include "crypto/PassPhrase.h"
#include "package/InstallPlan.h"
#include "package/InstallScript.h"
#include "package/Marker.h"
#include "package/PackageDescription.h"
#include "package/PackageFiles.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/PrivateDirectory.h"
#include "platform/Utf8.h"

#include <cstring>
#include <memory>
#include <optional>

namespace sarnith::package {

namespace {

// A setup script is text; anything larger is no script setup could mean.
constexpr std::uint64_t kMaxScriptBytes = std::uint64_t(64) << 20;
constexpr std::size_t kChunk = std::size_t(1) << 20;

std::string quoted(const std::string &text)
{
    return "\"" + cabinet::printableName(text) + "\"";
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class Checker {
public:
    Checker(const std::string &directory, std::string_view passPhrase, PackageCheckReporter *reporter)
        : FDirectory(directory), FPassPhrase(passPhrase), FReporter(reporter)
    {
    }

    PackageCheckResult run()
    {
        (void)(description() && passPhrase() && script() && cabinet() && files() && readme());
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

    std::string inDirectory(const std::string &name) const { return FDirectory + platform::kPathSeparator + name; }
    std::string shown(const std::string &name) const { return cabinet::printableName(name); }
    std::string where() const { return cabinet::printableName(FDirectory); }
    // A message about the private copies, naming the package's files instead.
    std::string asPackage(const std::string &text) const
    {
        return FPrivate ? replaceAll(text, FPrivate->path(), FDirectory) : text;
    }

    // A package file opened as setup reads it; a fault when it cannot be.
    std::optional<platform::File> open(const char *stepName, const std::string &name)
    {
        try {
            return platform::File::openRegular(inDirectory(name), platform::File::Access::Read);
        } catch (const platform::IoError &e) {
            if (e.code() == ENOENT)
                fault(stepName, shown(name) + " is missing from " + where());
            else
                fault(stepName, "cannot read " + shown(name) + " in " + where() + ": " + std::strerror(e.code()));
        }
        return std::nullopt;
    }

    bool description()
    {
        constexpr const char *kStep = "setup.ini";
        if (!open(kStep, kDescriptionFileName))
            return false;
        FPackage = readPackageDescription(FDirectory);
        for (const auto &[key, name] : {std::pair{"a6", FPackage.encryptedScript},
                                        std::pair{"a4", FPackage.encryptedCabinet}, std::pair{"a5", FPackage.cabinet}})
            if (!isBareFileName(name))
                return fault(kStep, std::string("setup.ini: ") + key + " " + quoted(name)
                                        + " is not a bare file name in the package directory");
        return step(kStep, true,
                    "setup script " + shown(FPackage.encryptedScript) + ", cabinet " + shown(FPackage.encryptedCabinet)
                        + " into " + shown(FPackage.cabinet) + ", readme " + quoted(FPackage.readme));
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
        FCipher.SetKey(FPassPhrase);
        FCipher.SetupKey();
        return step(kStep, true, std::to_string(characters) + " characters, as setup's field takes");
    }

    bool script()
    {
        constexpr const char *kStep = "setup script";
        const std::string &name = FPackage.encryptedScript;
        std::optional<platform::File> file = open(kStep, name);
        if (!file)
            return false;
        try {
            const std::uint64_t size = file->size();
            if (size > kMaxScriptBytes)
                return fault(kStep, shown(name) + " is too large for a setup script");
            FScript.assign((size + 7) / 8 * 8, '\0');
            if (file->readAt(FScript.data(), size, 0) != size)
                return fault(kStep, "cannot read " + shown(name) + ": it changed while it was read");
        } catch (const platform::IoError &e) {
            return fault(kStep, "cannot read " + shown(name) + ": " + std::strerror(e.code()));
        }
        FCipher.decipherEcb(reinterpret_cast<std::uint8_t *>(FScript.data()), FScript.size());
        switch (checkMarkerText(FScript)) {
        case MarkerCheck::NoLine:
            return fault(kStep, shown(name) + " decrypts to an empty setup script");
        case MarkerCheck::Differs:
            return fault(kStep, shown(name) + " does not decrypt to a setup script under this pass phrase");
        case MarkerCheck::Matches:
            break;
        }
        return step(kStep, true, shown(name) + " decrypts to a setup script that begins with the marker line");
    }

    // Decrypts the encrypted cabinet into the private directory, read-only
    // from the package; false with the fault reported when it cannot be.
    bool decryptCabinet(const char *stepName, platform::File &input)
    {
        try {
            FPrivate = std::make_unique<platform::PrivateDirectory>("sarnith-verify-");
            platform::File output = platform::File::create(*FPrivate / FPackage.cabinet);
            std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
            for (std::uint64_t at = 0;; at += kChunk) {
                const std::size_t got = input.readAt(buffer.get(), kChunk, at);
                const std::size_t filled = (got + 7) / 8 * 8;
                std::memset(buffer.get() + got, 0, filled - got);
                FCipher.decipherEcb(buffer.get(), filled);
                output.write(buffer.get(), filled);
                if (got < kChunk)
                    break;
            }
            output.close();
            return true;
        } catch (const platform::IoError &e) {
            fault(stepName, "cannot decrypt " + shown(FPackage.encryptedCabinet) + ": " + asPackage(e.path()) + ": "
                                + std::strerror(e.code()));
            return false;
        }
    }

    bool cabinet()
    {
        constexpr const char *kStep = "cabinet";
        const std::string &name = FPackage.encryptedCabinet;
        std::optional<platform::File> file = open(kStep, name);
        if (!file || !decryptCabinet(kStep, *file))
            return false;
        const std::string decrypted = *FPrivate / FPackage.cabinet;
        std::uint8_t head[cabinet::format::kHeaderSize] = {};
        std::uint64_t size = 0;
        {
            platform::File result = platform::File::openRegular(decrypted, platform::File::Access::Read);
            size = result.size();
            if (result.readAt(head, sizeof head, 0) != sizeof head || !cabinet::format::plausibleHeader(head))
                return fault(kStep, shown(name) + " does not decrypt to a cabinet under this pass phrase");
        }
        if (cabinet::format::statedLength(head) > size)
            return fault(kStep, shown(name) + " decrypts to the first " + std::to_string(size)
                                    + " bytes of a cabinet of " + std::to_string(cabinet::format::statedLength(head))
                                    + ": the file is truncated");
        try {
            cabinet::checkCabinet(decrypted);
            const std::size_t count = cabinet::CabinetReader::open(decrypted).entries().size();
            return step(kStep, true,
                        shown(name) + " decrypts to a cabinet of " + std::to_string(count)
                            + " file(s); every data block read, its checksum right");
        } catch (const cabinet::CabinetError &e) {
            return fault(kStep, shown(name) + " decrypts to a damaged cabinet: " + asPackage(e.what()));
        }
    }

    bool files()
    {
        constexpr const char *kStep = "files";
        // The script as the engine reads it, beside the cabinet, both private.
        const std::string script = *FPrivate / platform::fileNamePart(scriptPathFor(FPackage.encryptedScript));
        try {
            platform::File copy = platform::File::create(script);
            copy.write(FScript.data(), FScript.size());
            copy.close();
        } catch (const platform::IoError &e) {
            return fault(kStep, "cannot keep the decrypted setup script: " + std::string(std::strerror(e.code())));
        }
        // Setup decrypts the cabinet into a5: the script must take its files from there.
        const InstallScript parsed = InstallScript::parse(FScript);
        if (const InstallScriptSection *disks = parsed.section("SourceDisksNames"))
            for (const InstallScriptLine &disk : disks->lines)
                if (disk.field(1) != FPackage.cabinet)
                    return fault(kStep, "the setup script takes its files from the cabinet " + quoted(disk.field(1))
                                            + ", but setup decrypts the cabinet into " + quoted(FPackage.cabinet)
                                            + " (setup.ini's a5)");
        try {
            const std::string root = installRoot();
            const std::string inside = root.back() == platform::kPathSeparator ? root : root + platform::kPathSeparator;
            const InstallPlan plan = planInstall(script, root);
            for (const InstallFile &file : plan.files)
                if (plan.target(file).rfind(inside, 0) != 0)
                    return fault(kStep, quoted(plan.target(file)) + " lies outside the install root " + quoted(root));
            if (plan.files.empty())
                return step(kStep, true, "the setup script installs no file");
            return step(kStep, true,
                        std::to_string(plan.files.size()) + " file(s) of " + std::to_string(plan.totalBytes)
                            + " bytes, all in the cabinet, into " + cabinet::printableName(plan.directoryPath(0)));
        } catch (const std::exception &e) {
            return fault(kStep, "the setup script cannot be installed: " + asPackage(e.what()));
        }
    }

    bool readme()
    {
        constexpr const char *kStep = "readme";
        if (FPackage.readme.empty())
            return fault(kStep, "setup.ini names no readme file (a3 is empty)");
        try {
            if (platform::fileStatus(inDirectory(FPackage.readme)).kind == platform::FileKind::Regular)
                return step(kStep, true, shown(FPackage.readme) + " is there");
        } catch (const platform::IoError &) {
        }
        return fault(kStep, "the readme " + shown(FPackage.readme) + " is missing from " + where());
    }

    std::string FDirectory;
    std::string_view FPassPhrase;
    PackageCheckReporter *FReporter;
    PackageCheckResult FResult;
    PackageDescription FPackage;
    crypto::TBlowFish FCipher;
    std::string FScript; // decrypted, with its padding
    std::unique_ptr<platform::PrivateDirectory> FPrivate;
};

} // namespace

bool PackageCheckResult::installs() const
{
    if (steps.empty())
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
                                PackageCheckReporter *reporter)
{
    return Checker(directory, passPhrase, reporter).run();
}

} // namespace sarnith::package
