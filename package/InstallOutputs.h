#pragma once

#include "package/InstallEngine.h"
#include "package/InstallNamer.h"
#include "package/InstallReplacer.h"
#include "package/InstallTargets.h"
#include "package/InstallWriteback.h"
#include "platform/File.h"
#include "platform/FileIdentity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sarnith::package {

// Gives the files of an installation their names, each only once it is
// complete, and says what is on the disk when.
//
// A new target: the file is written without a name (O_TMPFILE) and linked
// in under its name. A signal or SIGKILL before that leaves nothing; no name
// is made up and nothing renamed. A target that exists (a file, a link, one
// another run put there meanwhile): the complete file is linked in beside it
// under a hidden name and renamed over it, so that what was there is
// replaced whole and never written through. Where a filesystem has no files
// without a name, every file goes the hidden way. Hidden names come from one
// random tag per run and a counter.
//
// Flushing: files that replace others are flushed in batches (one syncfs per
// filesystem) before they replace, on InstallReplacer's thread while the
// next files are written, so that a power failure never costs a file that
// was there before; everything else is flushed by flush(), one
// syncfs per filesystem written to, before the installation reports that it
// is complete, and ahead of it as the files are written (InstallWriteback).
//
// New files are named by InstallNamer's thread while the next are written;
// what it cannot name (a target taken meanwhile, a failure) comes back here.
//
// At most kHeldFiles files are held open here and InstallNamer::kHeld by
// the namer; directories are taken from InstallTargets, which bounds its own.
class InstallOutputs {
public:
    static constexpr std::size_t kHeldFiles = 16;
    static constexpr std::uint64_t kBatchBytes = std::uint64_t(64) << 20;
    // While InstallReplacer flushes a batch, at most this many wait for the
    // next; a batch among more directories than kBatchDirectories is put
    // in place here (the thread holds each of its directories open).
    static constexpr std::size_t kWaitingFiles = 4096;
    static constexpr std::uint64_t kWaitingBytes = 4 * kBatchBytes;
    static constexpr std::size_t kBatchDirectories = 4;

    InstallOutputs(const InstallPlan &plan, InstallTargets &targets, const InstallOptions &options);

    // A new, empty file for plan file `index`, to be written and then passed
    // to complete(). Throws InstallError.
    platform::File &create(std::size_t index);
    // The file made last is written completely; `finish` is what it still
    // needs before it takes its name.
    void complete(FileFinish finish);
    // Puts complete files in place: when a batch is full, or all of them
    // when `all`. Throws InstallError naming the file that failed.
    void commit(bool all);
    // Flushes everything written to the disk, once per filesystem.
    void flush();
    // After a failure: complete files still go in place when `keepComplete`
    // (they are whole), everything else of this run's files is removed.
    void giveUp(bool keepComplete) noexcept;

    // The targets of the files in place, in the order of the plan.
    std::vector<std::string> placed() const;

private:
    struct Pending {
        std::size_t index = 0;
        platform::File file; // open until it is complete (and while it has no name)
        std::string hidden;  // "" while it has no name
        platform::FileIdentity identity;
        bool complete = false;
        std::shared_ptr<platform::Directory> directory; // while it has no name
        FileFinish finish;                              // until it is given
        bool taken = false;                             // its target was found taken
    };

    bool unnamedWorks(platform::Directory &directory, std::size_t index);
    std::string nextHiddenName();
    void linkHidden(platform::Directory &directory, Pending &pending);
    std::optional<InstallNamer::Item> takeBack(std::vector<InstallNamer::Item> items);
    void nameUnnamed();
    void replaceHidden();
    void handHidden();
    int withdrawReplaced(std::size_t &index) noexcept;
    void withdrawReplacedOrFail();
    void removeHidden(const Pending &pending) noexcept;
    [[noreturn]] void fail(std::size_t index, const std::string &cause) const;

    const InstallPlan &FPlan;
    InstallTargets &FTargets;
    const InstallOptions FOptions;
    std::string FRunTag;
    std::uint64_t FCounter = 0;
    std::vector<Pending> FUnnamed; // files without a name yet, open, not with the namer
    std::vector<Pending> FHidden;  // files under hidden names, closed
    std::uint64_t FHiddenBytes = 0;
    bool FLastUnnamed = false;                       // which list the file made last is in
    std::map<std::uint64_t, bool> FUnnamedOn;        // by device: files without a name work there
    std::map<std::uint64_t, std::size_t> FWrittenOn; // by device: a directory written to there
    std::vector<unsigned char> FPlaced;              // bytes: the namer marks its own
    InstallNamer FNamer{FPlaced};
    InstallReplacer FReplacer{FPlaced};
    InstallWriteback FWriteback{FOptions.flushAheadFiles};
};

} // namespace sarnith::package
