#pragma once

#include "package/InstallPlan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sarnith::package {

class PackageGate;

// What an installation tells its window or terminal as it goes.
class InstallReporter {
public:
    virtual ~InstallReporter() = default;
    // File `number` of `count`, to be installed as `target`, is about to be
    // written; `bytesDone` of `totalBytes` are written before it. Files are
    // written in the order of their data in the cabinets, not the script's.
    virtual void installing(const std::string &target, std::size_t number, std::size_t count, std::uint64_t bytesDone,
                            std::uint64_t totalBytes) = 0;
    // Part of a large file is written: `bytesDone` of `totalBytes` now.
    // Heard at most once per kProgressStep bytes of a file.
    virtual void progress(std::uint64_t bytesDone, std::uint64_t totalBytes)
    {
        (void)bytesDone;
        (void)totalBytes;
    }
    // Everything is in place.
    virtual void finished(const std::vector<std::string> &installed) = 0;
    // Asked between files: true stops the installation as a failure.
    virtual bool cancelled() { return false; }
};

// How often progress() is heard within a file.
inline constexpr std::uint64_t kProgressStep = std::uint64_t(1) << 20;

// How files are made. Files without a name until they are complete are the
// rule; the hidden names are what a filesystem without them gets, and what a
// test asks for to see that way work. The filesystems are flushed ahead,
// in the background, every `flushAheadFiles` files (or 32 MiB); a test
// makes it often.
struct InstallOptions {
    bool unnamedFiles = true;
    std::uint64_t flushAheadFiles = 2048;
    // Files that replace others are flushed and put in place in batches of
    // at least this many (or 64 MiB), on a thread; a test makes them small.
    std::size_t replaceBatchFiles = 128;
    // False leaves InstallResult::installed (and what finished() hears)
    // empty, for a caller that needs only the directories: the full path of
    // every file is the largest thing an installation of many files holds.
    bool listInstalled = true;
};

// What a finished installation did.
struct InstallResult {
    std::vector<std::string> installed;   // every file, in the order of the script
    std::vector<std::string> directories; // where they went, each once, in order of first use
};

// Writes the files of `plan`. Every name, directory and size is checked
// before the first file is written (InstallTargets.h). They are written in
// the order of their data in the cabinets, so that each folder is decoded
// once whatever order the script lists them in. A file takes its name
// only once it is complete, with its time and permissions: a new one is
// written without a name and linked in (or, where the filesystem cannot,
// under a hidden name and renamed); an existing file or link at a target is
// replaced by a complete file renamed over it, never written through. So an
// interruption, even by SIGKILL, leaves at most a hidden temporary file,
// never a damaged file under a final name. What is flushed to the disk when
// (InstallOutputs.h): a batch of replacing files before they replace, and
// everything at the end, before the result is returned. On a failure
// the files installed before it stay; the temporary files and the
// directories this run made (and left empty) are removed, by identity, so
// that nothing of another run is touched. Throws InstallError naming the
// file, with those installed.
InstallResult runInstall(const InstallPlan &plan, InstallReporter &reporter, const InstallOptions &options = {});

// Plans and runs the [DefaultInstall] of the script at `scriptPath`, its
// cabinets beside it, into the install root: "sarnith-cli install". These
// three list no files (InstallOptions::listInstalled): their callers show
// where the files went and how many there were (from installing()).
InstallResult installScript(const std::string &scriptPath, InstallReporter &reporter);

// The same for the setup script and the cabinet that `gate` has unlocked and
// holds open: nothing is looked up again in the package directory.
InstallResult installUnlocked(const PackageGate &gate, InstallReporter &reporter);
// The same for a setup script and cabinet held open by the caller.
InstallResult installOpen(const platform::File &script, const std::string &cabinetName, const platform::File &cabinet,
                          InstallReporter &reporter);

// Where the files went, for "Files installed to: ": the one directory, or the
// first few of several and how many more.
std::string installedLocation(const std::vector<std::string> &directories);

// The lines a failed installation reports: the error, then the files that were
// installed before it ("No file was installed." when none). Every name in it
// is safe for a terminal and on one line. The one rendering of the failure:
// the windows join the lines, a terminal prints them one by one.
std::vector<std::string> installFailureLines(const InstallError &error);
std::string installFailureText(const InstallError &error);

} // namespace sarnith::package
