/*
 * Makes the output files and brings each to its final name. A file starts either without a name
 * (FUnnamed) or under a hidden one (FHidden); an unnamed file is linked in by FNamer or
 * nameUnnamed(), and moves to FHidden if its target is taken. Hidden files are renamed over their
 * targets in batches, by FReplacer or replaceHidden(). For each file the caller runs create(),
 * writes, then complete() and commit(false); commit(true) and flush() end the run, and giveUp()
 * ends a failed one. FPlaced records by plan index what has its final name.
 */
#include "package/InstallOutputs.h"

#include "platform/IoError.h"
#include "platform/PrintableText.h"
#include "platform/Random.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sarnith::package {

InstallOutputs::InstallOutputs(const InstallPlan &plan, InstallTargets &targets, const InstallOptions &options)
    : FPlan(plan), FTargets(targets), FOptions(options), FPlaced(plan.files.size(), false)
{
    // Six random bytes make a tag of 12 hex digits, which fits `tag` with its closing zero. It
    // keeps the hidden names of two runs in the same directory apart.
    unsigned char bytes[6];
    platform::systemRandomBytes(bytes, sizeof bytes);
    char tag[16];
    std::snprintf(tag, sizeof tag, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    FRunTag = tag;
}

// Leaves by a throw in every case; create() relies on that, having nothing to return after calling
// it.
void InstallOutputs::fail(std::size_t index, const std::string &cause) const
{
    const std::string target = FPlan.target(FPlan.files[index]);
    throw InstallError("cannot install " + platform::printableText(target) + ": " + cause, target);
}

std::string InstallOutputs::nextHiddenName()
{
    // With the tag 00ff10a2b3c4 and the counter at 7 this gives ".sarnith.00ff10a2b3c4.7.part".
    // The counter moves on at every call, so a retry after a taken name tries a different one.
    return ".sarnith." + FRunTag + "." + std::to_string(++FCounter) + ".part";
}

// Whether files without a name can be made and named in this directory's
// filesystem: tried once per filesystem with an empty file.
bool InstallOutputs::unnamedWorks(platform::Directory &directory, std::size_t index)
{
    // `index` is a directory of the plan, not a file. The answer is kept by device, so directories
    // on the same filesystem share one probe.
    const std::uint64_t device = FTargets.identity(index).device;
    if (auto known = FUnnamedOn.find(device); known != FUnnamedOn.end())
        return known->second;
    bool works = false;
    if (std::optional<platform::File> probe = directory.createUnnamed(0600)) {
        // Making an unnamed file is not enough, it must also link. A taken name says nothing about
        // that, so another is tried; a hundred taken names count as not working. The probe's link
        // is removed by identity, so that only the file made here can go.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = nextHiddenName();
            const auto linked = directory.linkUnnamed(*probe, name);
            if (linked == platform::Directory::LinkResult::Exists)
                continue;
            works = linked == platform::Directory::LinkResult::Linked;
            if (works)
                directory.removeIfSame(name, platform::identityOf(*probe));
            break;
        }
    }
    return FUnnamedOn[device] = works;
}

platform::File &InstallOutputs::create(std::size_t index)
{
    const InstallFile &file = FPlan.files[index];
    try {
        const std::shared_ptr<platform::Directory> directory = FTargets.open(file.directory);
        const std::uint64_t device = FTargets.identity(file.directory).device;
        // The first file on each filesystem starts the watch there and notes a directory through
        // which flush() can reach it later.
        if (FWrittenOn.try_emplace(device, file.directory).second)
            FWriteback.watch(device, *directory);
        // When no unnamed file can be had, even after a good probe, the code falls through to a
        // hidden name. FLastUnnamed tells complete() which list holds the file. The reference
        // returned points into that list, so it holds only until the list next changes.
        if (FOptions.unnamedFiles && unnamedWorks(*directory, file.directory)) {
            if (std::optional<platform::File> made = directory->createUnnamed(0666)) {
                FUnnamed.push_back({index, std::move(*made), {}, {}, false, directory, {}, false});
                FLastUnnamed = true;
                return FUnnamed.back().file;
            }
        }
        Pending pending{index, {}, {}, {}, false, {}, {}, false};
        for (int attempt = 0; !pending.file.isOpen(); ++attempt) {
            try {
                pending.hidden = nextHiddenName();
                pending.file = directory->createExclusive(pending.hidden, 0666);
            } catch (const platform::IoError &e) {
                // Only a taken name is tried again, with a fresh one each time. Any other error
                // ends the attempts at once, and so does the 101st taken name.
                if (e.code() != EEXIST || attempt == 100)
                    throw;
            }
        }
        // Recorded at once: a failure while it is written removes it by this.
        pending.identity = platform::identityOf(pending.file);
        FHidden.push_back(std::move(pending));
        FLastUnnamed = false;
        return FHidden.back().file;
    } catch (const platform::IoError &e) {
        fail(index, "cannot create the file: " + causeOf(e.code()));
    }
}

void InstallOutputs::complete(FileFinish finish)
{
    // The file being written is the last of its list, so complete() must follow its create()
    // before another file is made.
    Pending &pending = FLastUnnamed ? FUnnamed.back() : FHidden.back();
    // A file under a hidden name is finished here, before it is flushed
    // (Windows) and closed; one without a name by the thread that names it.
    if (!FLastUnnamed) {
        if (const int error = finish.apply(pending.file.handle()))
            fail(pending.index, causeOf(error));
    }
    try {
        platform::settleFile(pending.file);
    } catch (const platform::IoError &e) {
        fail(pending.index, "cannot flush the file to the disk: " + causeOf(e.code()));
    }
    // giveUp() keeps only files marked here. A failure above leaves the mark off, and the file is
    // then dropped or its hidden name removed.
    pending.complete = true;
    FWriteback.wrote(FPlan.files[pending.index].size);
    // A hidden file can be closed, since its name keeps it. An unnamed one exists only through its
    // open handle, so the handle moves on to the namer, and the entry is popped only after the
    // handle and directory were moved out.
    if (!FLastUnnamed) {
        pending.file.close();
        FHiddenBytes += FPlan.files[pending.index].size;
        return;
    }
    InstallNamer::Item item;
    item.index = pending.index;
    item.file = std::move(pending.file);
    item.directory = std::move(pending.directory);
    item.name = FPlan.name(FPlan.files[pending.index]);
    item.finish = finish;
    FUnnamed.pop_back();
    FNamer.add(std::move(item));
}

// Files the namer handed back or still held go before those made since, to
// be named here as it would have named them. Returns the first file that it
// named but could not close, for the caller to report.
std::optional<InstallNamer::Item> InstallOutputs::takeBack(std::vector<InstallNamer::Item> items)
{
    std::optional<InstallNamer::Item> failed;
    std::vector<Pending> back;
    for (InstallNamer::Item &item : items) {
        // It has its final name already, so it must not be queued and linked again; only its error
        // is left to report, and the first one is enough.
        if (item.named) {
            if (!failed)
                failed = std::move(item);
            continue;
        }
        // `result` starts out as Exists, so it means a taken name only when linking was tried. A
        // file that was merely waiting gets its normal attempt in nameUnnamed().
        const bool taken = item.tried && item.error == 0 && item.result == platform::Directory::LinkResult::Exists;
        back.push_back({item.index, std::move(item.file), {}, {}, true, std::move(item.directory), item.finish, taken});
    }
    for (Pending &pending : FUnnamed)
        back.push_back(std::move(pending));
    FUnnamed = std::move(back);
    return failed;
}

// Links `pending`, without a name, in under a new hidden name beside its target.
void InstallOutputs::linkHidden(platform::Directory &directory, Pending &pending)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = nextHiddenName();
        // The identity is read once the link is made, so that removeHidden() can later tell this
        // file from another under the same name. A taken name leads to the next of up to 100.
        switch (directory.linkUnnamed(pending.file, name)) {
        case platform::Directory::LinkResult::Linked:
            pending.hidden = name;
            pending.identity = platform::identityOf(pending.file);
            return;
        case platform::Directory::LinkResult::Exists:
            continue;
        case platform::Directory::LinkResult::Unsupported:
            throw platform::IoError(EOPNOTSUPP, directory.pathOf(name));
        }
    }
    throw platform::IoError(EEXIST, directory.path());
}

void InstallOutputs::nameUnnamed()
{
    // `done` counts the files dealt with. On a failure just those are erased from the front, so
    // the failed file and those after it stay in FUnnamed for giveUp() to try again or drop.
    std::size_t done = 0;
    try {
        for (; done < FUnnamed.size(); ++done) {
            Pending &pending = FUnnamed[done];
            const InstallFile &file = FPlan.files[pending.index];
            const std::shared_ptr<platform::Directory> directory = FTargets.open(file.directory);
            pending.directory.reset();
            // Does nothing when the naming thread has already given the time and permissions;
            // after a failure there, it is tried again here.
            if (const int error = pending.finish.apply(pending.file.handle()))
                throw platform::IoError(error, directory->pathOf(std::string(FPlan.name(file))));
            // Found taken by the naming thread: not tried again.
            const auto linked = pending.taken ? platform::Directory::LinkResult::Exists
                                              : directory->linkUnnamed(pending.file, std::string(FPlan.name(file)));
            if (linked == platform::Directory::LinkResult::Linked) {
                // Marked before closing: the name is in place even if the close then fails.
                FPlaced[pending.index] = true;
                pending.file.close();
                continue;
            }
            if (linked == platform::Directory::LinkResult::Unsupported)
                throw platform::IoError(EOPNOTSUPP, directory->pathOf(std::string(FPlan.name(file))));
            // Something is there: this file replaces it with the next batch.
            linkHidden(*directory, pending);
            pending.file.close();
            FHiddenBytes += file.size;
            FHidden.push_back(std::move(pending));
        }
    } catch (const InstallError &) {
        FUnnamed.erase(FUnnamed.begin(), FUnnamed.begin() + static_cast<std::ptrdiff_t>(done));
        throw;
    } catch (const platform::IoError &e) {
        const std::size_t index = FUnnamed[done].index;
        FUnnamed.erase(FUnnamed.begin(), FUnnamed.begin() + static_cast<std::ptrdiff_t>(done));
        fail(index, causeOf(e.code()));
    }
    FUnnamed.clear();
}

void InstallOutputs::replaceHidden()
{
    std::size_t done = 0;
    try {
        // On the disk before they replace what was there.
        std::map<std::uint64_t, std::size_t> devices;
        // One directory per filesystem is enough, as the sync covers the whole of it. Without it a
        // rename could reach the disk before the data, and a crash would leave a damaged file
        // where a good one had been.
        for (const Pending &pending : FHidden)
            devices.try_emplace(pending.identity.device, FPlan.files[pending.index].directory);
        for (const auto &[device, directory] : devices)
            FTargets.open(directory)->syncFileSystem();
        for (; done < FHidden.size(); ++done) {
            const Pending &pending = FHidden[done];
            const InstallFile &file = FPlan.files[pending.index];
            // The rename replaces the name itself, so a link at the target is replaced and what it
            // points to is left alone.
            FTargets.open(file.directory)->rename(pending.hidden, std::string(FPlan.name(file)));
            FPlaced[pending.index] = true;
        }
    } catch (const InstallError &) {
        FHidden.erase(FHidden.begin(), FHidden.begin() + static_cast<std::ptrdiff_t>(done));
        throw;
    } catch (const platform::IoError &e) {
        // When a sync fails, `done` is still 0 and the first waiting file is named as the cause.
        // With no files waiting, nothing above can throw, so the index is valid.
        const std::size_t index = FHidden[done].index;
        FHidden.erase(FHidden.begin(), FHidden.begin() + static_cast<std::ptrdiff_t>(done));
        fail(index, causeOf(e.code()));
    }
    FHidden.clear();
    FHiddenBytes = 0;
}

void InstallOutputs::commit(bool all)
{
    // The steps keep their order because each can feed the next: files handed back join FUnnamed,
    // nameUnnamed() moves those with taken targets to FHidden, and only then is FHidden replaced
    // or handed over. With `all`, both threads are stopped and what they had left is finished
    // here.
    std::vector<InstallNamer::Item> back = all ? FNamer.stop() : FNamer.takeReturned();
    const bool handedBack = !back.empty();
    if (handedBack) {
        if (const auto failed = takeBack(std::move(back)))
            fail(failed->index, causeOf(failed->error));
    }
    if (all || FUnnamed.size() >= kHeldFiles || handedBack)
        nameUnnamed();
    // Brings back what the replacing thread did not place, ahead of the files waiting now, and
    // throws its failure before more files are replaced.
    if (all || FReplacer.failed())
        withdrawReplacedOrFail();
    if (all)
        replaceHidden();
    else if (FHidden.size() >= FOptions.replaceBatchFiles || FHiddenBytes >= kBatchBytes)
        handHidden();
}

// Hands the files waiting under hidden names to the replacing thread, once
// it is done with the batch before; waits for it only when many wait.
void InstallOutputs::handHidden()
{
    if (FReplacer.busy()) {
        // While the thread is busy, files pile up here up to a higher limit, so that writing need
        // not stop for it. Past that limit this call waits, and whatever comes back joins the
        // batch built below.
        if (FHidden.size() < kWaitingFiles && FHiddenBytes < kWaitingBytes)
            return;
        withdrawReplacedOrFail();
    }
    std::vector<InstallReplacer::Item> batch;
    batch.reserve(FHidden.size());
    std::vector<std::size_t> directories;
    for (const Pending &pending : FHidden) {
        const InstallFile &file = FPlan.files[pending.index];
        if (std::find(directories.begin(), directories.end(), file.directory) == directories.end()) {
            // Each item of a batch holds its directory, so a batch may span only so many. Files
            // spread over more are replaced by this thread, which opens directories one at a time.
            if (directories.size() == kBatchDirectories) {
                replaceHidden();
                return;
            }
            directories.push_back(file.directory);
        }
    }
    try {
        for (const Pending &pending : FHidden) {
            const InstallFile &file = FPlan.files[pending.index];
            // The hidden name and identity are copied, and FHidden is cleared only after hand().
            // If a directory cannot be opened, the files are all still listed for giveUp().
            batch.push_back({pending.index, FTargets.open(file.directory), pending.hidden,
                             std::string(FPlan.name(file)), pending.identity});
        }
    } catch (const platform::IoError &e) {
        fail(FHidden.front().index, causeOf(e.code()));
    }
    FReplacer.hand(std::move(batch));
    FHidden.clear();
    FHiddenBytes = 0;
}

// withdrawReplaced(), its failure thrown as the installation's.
void InstallOutputs::withdrawReplacedOrFail()
{
    std::size_t index = 0;
    if (const int error = withdrawReplaced(index))
        fail(index, causeOf(error));
}

// Waits for the replacing thread; the files it did not put in place go back
// before those waiting. Returns its failure (0 for none), `index` the file.
int InstallOutputs::withdrawReplaced(std::size_t &index) noexcept
{
    InstallReplacer::Stopped stopped = FReplacer.stop();
    // With nothing left over, `index` is not touched. Otherwise the first file left over is the
    // one a failure is reported for.
    if (stopped.rest.empty())
        return stopped.error;
    index = stopped.rest.front().index;
    std::vector<Pending> back;
    back.reserve(stopped.rest.size() + FHidden.size());
    for (InstallReplacer::Item &item : stopped.rest) {
        // handHidden() set the count to 0 when it gave these files away, so their sizes are added
        // again as they return.
        FHiddenBytes += FPlan.files[item.index].size;
        back.push_back({item.index, {}, std::move(item.hidden), item.identity, true, {}, {}, false});
    }
    for (Pending &pending : FHidden)
        back.push_back(std::move(pending));
    FHidden = std::move(back);
    return stopped.error;
}

void InstallOutputs::flush()
{
    // The background flushing ends first; then each filesystem that took a file is synced once,
    // whatever number of directories were used on it.
    FWriteback.stop();
    for (const auto &[device, directory] : FWrittenOn) {
        try {
            FTargets.open(directory)->syncFileSystem();
        } catch (const platform::IoError &e) {
            throw InstallError("cannot flush the installed files in " + platform::printableText(e.path())
                                   + " to the disk: " + causeOf(e.code()),
                               e.path());
        }
    }
}

void InstallOutputs::removeHidden(const Pending &pending) noexcept
{
    try {
        // Removed only if the name still leads to the file made here, so a file that took the name
        // since is left alone.
        FTargets.open(FPlan.files[pending.index].directory)->removeIfSame(pending.hidden, pending.identity);
    } catch (...) {
        // What cannot be reached stays: a hidden name, never a final one.
    }
}

void InstallOutputs::giveUp(bool keepComplete) noexcept
{
    // The threads are stopped and their files taken back before anything is sorted out, so that
    // nothing is being named or replaced meanwhile.
    FWriteback.stop();
    std::size_t index = 0;
    (void)withdrawReplaced(index); // put back, to be tried again or removed
    takeBack(FNamer.stop());       // one named that failed to close is named: kept
    // A file without a name vanishes as it is closed.
    std::erase_if(FUnnamed, [&](const Pending &p) { return !keepComplete || !p.complete; });
    // Incomplete files must be gone before commit(true), which would give them their final names.
    // Without `keepComplete` both lists end up empty, and files that already have their names
    // stay.
    std::erase_if(FHidden, [&](const Pending &p) {
        if (keepComplete && p.complete)
            return false;
        removeHidden(p);
        return true;
    });
    try {
        // A second try for the complete files, which names those it can. If it fails too, the rest
        // are dropped, so that no further failure leaves this function and no hidden name is kept
        // on purpose.
        commit(true);
    } catch (...) {
        FUnnamed.clear();
        for (const Pending &p : FHidden)
            removeHidden(p);
        FHidden.clear();
    }
}

std::vector<std::string> InstallOutputs::placed() const
{
    std::vector<std::string> targets;
    targets.reserve(static_cast<std::size_t>(std::count(FPlaced.begin(), FPlaced.end(), 1)));
    // Goes by plan index, so the list follows the plan whatever order the files were written in.
    // run() asks for it only after commit(true) or giveUp() has stopped the naming thread.
    for (std::size_t i = 0; i < FPlaced.size(); ++i)
        if (FPlaced[i])
            targets.push_back(FPlan.target(FPlan.files[i]));
    return targets;
}

} // namespace sarnith::package
