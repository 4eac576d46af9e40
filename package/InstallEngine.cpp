#include "package/InstallEngine.h"

#include "package/InstallTargets.h"
#include "package/Unlock.h"
#include "platform/IoError.h"
#include "platform/PrintableText.h"

#include <memory>
#include <set>

namespace sarnith::package {

namespace {

// Files written but not yet in place: their data is flushed for many at once,
// then each is renamed over its target.
constexpr std::size_t kBatchFiles = 128;
constexpr std::uint64_t kBatchBytes = std::uint64_t(64) << 20;

struct Pending {
    std::shared_ptr<platform::Directory> directory;
    std::string hidden;
    std::string name;
    platform::FileIdentity identity;
    std::string target;
    bool complete = false;
};

class Installation {
public:
    Installation(const InstallPlan &plan, InstallReporter &reporter) : FPlan(plan), FReporter(reporter), FTargets(plan)
    {
    }

    InstallResult run()
    {
        FTargets.check();
        try {
            std::uint64_t bytesDone = 0;
            for (std::size_t i = 0; i < FPlan.files.size(); ++i) {
                stopWhenCancelled();
                const InstallFile &file = FPlan.files[i];
                write(file, i + 1, bytesDone);
                bytesDone += file.size;
                FBatchBytes += file.size;
                if (FPending.size() >= kBatchFiles || FBatchBytes >= kBatchBytes)
                    commit();
            }
            commit();
        } catch (const InstallError &e) {
            giveUp(!FCancelled);
            throw InstallError(e.what(), e.file(), FResult.installed);
        }
        for (std::size_t d = 0; d < FPlan.directories.size(); ++d)
            FResult.directories.push_back(FPlan.directoryPath(d));
        FReporter.finished(FResult.installed);
        return std::move(FResult);
    }

private:
    void stopWhenCancelled()
    {
        if (FReporter.cancelled()) {
            FCancelled = true;
            throw InstallError("the installation was interrupted");
        }
    }

    void write(const InstallFile &file, std::size_t number, std::uint64_t bytesDone)
    {
        const std::string target = FPlan.target(file);
        FReporter.installing(target, number, FPlan.files.size(), bytesDone, FPlan.totalBytes);
        try {
            Pending pending;
            pending.directory = FTargets.open(file.directory);
            pending.name = file.name;
            pending.target = target;
            platform::File out = pending.directory->createHidden("sarnith", pending.hidden, 0666);
            pending.identity = platform::identityOf(out);
            FPending.push_back(pending);
            FPlan.cabinets[file.cabinet].writeEntry(file.entry, out.handle(), target);
            out.close();
            FPending.back().complete = true;
        } catch (const cabinet::CabinetError &e) {
            std::string reason = e.what();
            if (reason.compare(0, target.size() + 2, target + ": ") == 0)
                reason.erase(0, target.size() + 2);
            throw InstallError(
                "cannot install " + platform::printableText(target) + ": " + platform::printableText(reason), target);
        } catch (const platform::IoError &e) {
            throw InstallError("cannot install " + platform::printableText(target) + ": " + e.what(), target);
        }
    }

    // Flushes the batch's files to the disk, then puts each in place.
    void commit()
    {
        if (!FCancelled)
            stopWhenCancelled();
        std::set<std::uint64_t> synced;
        std::size_t done = 0;
        try {
            for (const Pending &p : FPending)
                if (synced.insert(p.identity.device).second)
                    p.directory->syncFileSystem();
            for (; done < FPending.size(); ++done) {
                const Pending &p = FPending[done];
                p.directory->rename(p.hidden, p.name);
                FResult.installed.push_back(p.target);
            }
        } catch (const platform::IoError &e) {
            const std::string target = done < FPending.size() ? FPending[done].target : std::string();
            FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(done));
            throw InstallError("cannot install " + platform::printableText(target) + ": " + e.what(), target);
        }
        FPending.clear();
        FBatchBytes = 0;
    }

    // After a failure: the complete files of the batch still go in place
    // (they were written whole), unless the user stopped the installation;
    // the rest, and the empty directories this run made, are removed.
    void giveUp(bool keepComplete) noexcept
    {
        std::vector<Pending> complete;
        for (Pending &p : FPending) {
            if (p.complete && keepComplete)
                complete.push_back(std::move(p));
            else
                p.directory->removeIfSame(p.hidden, p.identity);
        }
        FPending = std::move(complete);
        try {
            commit();
        } catch (const InstallError &) {
            for (const Pending &p : FPending)
                p.directory->removeIfSame(p.hidden, p.identity);
        }
        FPending.clear();
        FTargets.removeCreated();
    }

    const InstallPlan &FPlan;
    InstallReporter &FReporter;
    InstallTargets FTargets;
    std::vector<Pending> FPending;
    std::uint64_t FBatchBytes = 0;
    bool FCancelled = false;
    InstallResult FResult;
};

} // namespace

InstallResult runInstall(const InstallPlan &plan, InstallReporter &reporter)
{
    return Installation(plan, reporter).run();
}

InstallResult installScript(const std::string &scriptPath, InstallReporter &reporter)
{
    return runInstall(planInstall(scriptPath, installRoot()), reporter);
}

InstallResult installOpen(const platform::File &script, const std::string &cabinetName, const platform::File &cabinet,
                          InstallReporter &reporter)
{
    InstallSource source;
    source.script = &script;
    source.cabinets.emplace_back(cabinetName, &cabinet);
    return runInstall(planInstall(source, installRoot()), reporter);
}

InstallResult installUnlocked(const PackageGate &gate, InstallReporter &reporter)
{
    if (!gate.unlocked())
        throw InstallError("the package has not been unlocked");
    return installOpen(gate.script(), gate.cabinetName(), gate.cabinet(), reporter);
}

std::string installedLocation(const std::vector<std::string> &directories)
{
    constexpr std::size_t kShown = 3;
    std::string text;
    for (std::size_t i = 0; i < directories.size() && i < kShown; ++i)
        text += (i ? ", " : "") + directories[i];
    if (directories.size() > kShown)
        text += " and " + std::to_string(directories.size() - kShown) + " more";
    return text;
}

std::string installFailureText(const InstallError &error)
{
    std::string text = platform::printableText(error.what());
    if (error.installed().empty()) {
        text += "\nNo file was installed.";
    } else {
        text += "\nInstalled before the failure, and kept:";
        for (const std::string &path : error.installed())
            text += "\n  " + platform::printableText(path);
    }
    return text;
}

} // namespace sarnith::package
