/*
 * Carries out an installation plan, from the first byte to the last flush. The public entry points
 * lead to runInstall(), which builds an Installation for the length of one run(). For each file,
 * write() gets an open file from FOutputs.create(), streams the decoded entry into it and gives it
 * back through complete() and commit(). A failure or an interruption travels up as an InstallError
 * to run(), where the cleaning up is done. The functions at the end turn results and errors into
 * text.
 */
#include "package/InstallEngine.h"

#include "cabinet/EntryFile.h"
#include "package/InstallOutputs.h"
#include "package/InstallTargets.h"
#include "package/Unlock.h"
#include "platform/IoError.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace sarnith::package {

namespace {

// FOutputs is built from FTargets, and members are built in the order they are declared, so
// FTargets must stay declared before it. The plan and the reporter are held by reference and must
// outlive the run.
class Installation {
public:
    Installation(const InstallPlan &plan, InstallReporter &reporter, const InstallOptions &options)
        : FPlan(plan), FReporter(reporter), FTargets(plan), FOutputs(plan, FTargets, options),
          FListInstalled(options.listInstalled)
    {
    }

    InstallResult run()
    {
        // Outside the try: create() has not been called yet, so a refusal here leaves FOutputs
        // nothing to give up.
        FTargets.check();
        try {
            std::uint64_t bytesDone = 0;
            const std::vector<std::size_t> order = writingOrder();
            for (std::size_t n = 0; n < order.size(); ++n) {
                stopWhenCancelled();
                write(order[n], n + 1, bytesDone);
                bytesDone += FPlan.files[order[n]].size;
            }
            // The last chance to stop: commit(true) and flush() do not ask the reporter again.
            stopWhenCancelled();
            FOutputs.commit(true);
            FOutputs.flush();
        } catch (const InstallError &e) {
            // The order matters. giveUp() may still put complete files in place and removes hidden
            // ones, so directories can only be cleared after it, and placed() must be read after
            // it to list what stayed. After an interruption, complete files still waiting for
            // their names are dropped; after any other failure they are kept.
            FOutputs.giveUp(!FCancelled);
            FTargets.removeCreated();
            throw InstallError(e.what(), e.file(), FOutputs.placed());
        }
        InstallResult result;
        if (FListInstalled)
            result.installed = FOutputs.placed();
        for (std::size_t d = 0; d < FPlan.directories.size(); ++d)
            result.directories.push_back(FPlan.directoryPath(d));
        FReporter.finished(result.installed);
        return result;
    }

private:
    void stopWhenCancelled()
    {
        if (FReporter.cancelled()) {
            // Set before the throw, because run() reads it to tell an interruption from a failure.
            FCancelled = true;
            throw InstallError("the installation was interrupted");
        }
    }

    // The files in the order their data lies in the cabinets (a cabinet's
    // files are recorded in that order), so that each folder is decoded once,
    // front to back, whatever order the script lists them in: going back in a
    // folder means decoding it again from its start.
    std::vector<std::size_t> writingOrder() const
    {
        std::vector<std::size_t> order(FPlan.files.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts plan indexes, not files. Files at (cabinet, entry) (0,5), (1,0) and (0,2) give the
        // order 2, 0, 1. Being stable, the sort leaves two files made from the same entry in
        // script order.
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            const InstallFile &x = FPlan.files[a], &y = FPlan.files[b];
            return x.cabinet != y.cabinet ? x.cabinet < y.cabinet : x.entry < y.entry;
        });
        return order;
    }

    // Writes plan file `index`, the `number`th file written.
    void write(std::size_t index, std::size_t number, std::uint64_t bytesDone)
    {
        const InstallFile &file = FPlan.files[index];
        const std::string target = FPlan.target(file);
        FReporter.installing(target, number, FPlan.files.size(), bytesDone, FPlan.totalBytes);
        platform::File &out = FOutputs.create(index);
        // A large file moves the progress on its own, and can be stopped half way.
        std::uint64_t written = 0, reported = 0;
        // Counts bytes already written to the file. With chunks of 32 KiB, the 32nd reaches
        // kProgressStep (1 MiB) and is the first to report; a file below that size reports
        // nothing. The throw from stopWhenCancelled() leaves the file incomplete, so giveUp() will
        // not name it.
        const auto progress = [&](std::size_t bytes) {
            written += bytes;
            if (written - reported >= kProgressStep) {
                reported = written;
                stopWhenCancelled();
                FReporter.progress(bytesDone + written, FPlan.totalBytes);
            }
        };
        FileFinish finish;
        try {
            const cabinet::CabinetReader &reader = FPlan.cabinets[file.cabinet];
            const bool decoded = reader.readEntry(file.entry, [&](std::span<const std::uint8_t> bytes) {
                // Keeps the start of the first chunk that is not empty, at most the size of
                // `head`, for FileFinish to pass on later. An empty file leaves headSize at 0.
                if (finish.headSize == 0 && !bytes.empty()) {
                    finish.headSize =
                        static_cast<unsigned char>(std::min<std::size_t>(bytes.size(), sizeof finish.head));
                    std::memcpy(finish.head, bytes.data(), finish.headSize);
                }
                cabinet::writeEntryBytes(out.handle(), bytes, target);
                progress(bytes.size());
            });
            // Time and permissions are only noted here, and given by whoever calls apply(). In the
            // other branch the finish is cleared, so `pending` is false and a later apply() does
            // nothing to a file that is already finished.
            if (decoded) {
                finish.pending = true;
                finish.size = reader.entrySize(file.entry);
                finish.attributes = reader.entryAttributes(file.entry);
                finish.timed = reader.entryTime(file.entry, finish.seconds);
            } else {
                // Decoded elsewhere (cabinet/OtherFolders.h): written and finished in one.
                finish = {};
                reader.writeEntry(file.entry, out.handle(), target, progress);
            }
        } catch (const cabinet::CabinetError &e) {
            // A failed write is the system's; anything else is the cabinet's,
            // whose own message names it.
            const std::string cause = e.code() == cabinet::CabinetFault::Write && e.systemCode() != 0
                                          ? causeOf(e.systemCode())
                                          : platform::printableText(e.what());
            throw InstallError("cannot install " + platform::printableText(target) + ": " + cause, target);
        }
        // `out` must not be used from here on: complete() closes the file or moves it into the
        // naming queue.
        FOutputs.complete(finish);
        FOutputs.commit(false);
    }

    const InstallPlan &FPlan;
    InstallReporter &FReporter;
    InstallTargets FTargets;
    InstallOutputs FOutputs;
    bool FListInstalled;
    bool FCancelled = false;
};

} // namespace

namespace {

// With no list, finished() hears an empty one, and a reporter that wants the number of files has
// to keep it from installing().
const InstallOptions kUnlisted{.listInstalled = false};

} // namespace

InstallResult runInstall(const InstallPlan &plan, InstallReporter &reporter, const InstallOptions &options)
{
    return Installation(plan, reporter, options).run();
}

InstallResult installScript(const std::string &scriptPath, InstallReporter &reporter)
{
    // The plan is a temporary that lives until runInstall() returns, which is as long as
    // Installation refers to it.
    return runInstall(planInstall(scriptPath, installRoot()), reporter, kUnlisted);
}

InstallResult installOpen(const platform::File &script, const std::string &cabinetName, const platform::File &cabinet,
                          InstallReporter &reporter)
{
    // The source holds pointers, not copies, so the caller keeps both files open until this
    // returns.
    InstallSource source;
    source.script = &script;
    source.cabinets.emplace_back(cabinetName, &cabinet);
    return runInstall(planInstall(source, installRoot()), reporter, kUnlisted);
}

InstallResult installUnlocked(const PackageGate &gate, InstallReporter &reporter)
{
    // Checked before the gate is asked for its script or cabinet.
    if (!gate.unlocked())
        throw InstallError("the package has not been unlocked");
    return installOpen(gate.script(), gate.cabinetName(), gate.cabinet(), reporter);
}

std::string installedLocation(const std::vector<std::string> &directories)
{
    // Five directories a to e give "a, b, c and 2 more"; three are listed in full, and none gives
    // an empty text.
    constexpr std::size_t kShown = 3;
    std::string text;
    for (std::size_t i = 0; i < directories.size() && i < kShown; ++i)
        text += (i ? ", " : "") + directories[i];
    if (directories.size() > kShown)
        text += " and " + std::to_string(directories.size() - kShown) + " more";
    return text;
}

std::vector<std::string> installFailureLines(const InstallError &error)
{
    std::vector<std::string> lines{platform::printableText(error.what())};
    if (error.installed().empty()) {
        lines.push_back("No file was installed.");
    } else {
        lines.push_back("Installed before the failure, and kept:");
        for (const std::string &path : error.installed())
            lines.push_back("  " + platform::printableText(path));
    }
    return lines;
}

std::string installFailureText(const InstallError &error)
{
    std::string text;
    for (const std::string &line : installFailureLines(error))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace sarnith::package
