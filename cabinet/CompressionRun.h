#pragma once

#include "cabinet/Compression.h"
#include "cabinet/CompressionReporter.h"

#include <string>
#include <vector>

namespace sarnith::cabinet {

// One row of the file list as the readers see it: the caption (the bare file
// name, also its name in the cabinet) and the Path text ending in the separator.
struct FileRow {
    std::string caption;
    std::string path;

    std::string fullPath() const { return path + caption; }
};

// The cabinet settings of the main window.
struct CabinetSettings {
    std::string packageName;
    std::string outputDirectory;
    bool selfExtracting = false;
    Compression compression;
};

// What the status bar says after a run: done when everything asked for was
// written, failed otherwise.
inline constexpr char kDoneStatus[] = " Done";
inline constexpr char kFailedStatus[] = " Failed";

// Texts of the cabinet interface's FCIERR codes, as the flush failure shows them.
std::string fciErrorText(int code);

// The reason behind an error of the interface: the system's text for the
// error code it kept (erfType), or why it refused a file.
std::string fciReasonText(int code, int type);

// The compression run behind Compress Files: learning step, cabinet work,
// then the self-extracting assembly when the setting is on. The caller has
// already refused empty settings.
class CompressionRun {
public:
    // `stubPath` is the self-extractor stub copied in front of the cabinet.
    CompressionRun(CompressionReporter &reporter, std::string stubPath);

    // Runs once over `rows`, given in the file list's (ascending) order; they
    // are stored from the last to the first. Messages go to the reporter. The
    // cabinet is written under a temporary name beside it and takes its place
    // at the end of the cabinet work, so a cabinet in its own list is read
    // whole, and an interrupted run leaves an existing one as it was. A
    // file error of the self-extracting assembly ("File not found", ...) is
    // thrown as IoError after the cursor is restored and the status says
    // " Failed", for the general error box. Returns true when the cabinet (and the program, when
    // asked) was written completely, with every file in it.
    //
    // Each file's time is stored as FileTimes.h says: under SOURCE_DATE_EPOCH
    // in UTC and no later than it. A value of that variable that is no count
    // of seconds is shown as an error naming it, and nothing is written.
    //
    // A package name or output directory too long for the cabinet record
    // (255 characters each for the file name and the directory part of the
    // cabinet path) is refused like a cabinet that cannot be created.
    bool run(const CabinetSettings &settings, const std::vector<FileRow> &rows);

    // The full cabinet path while a run builds it; empty otherwise.
    const std::string &openCabinetName() const { return FOpenCabinetName; }

    // Threads that compress data blocks; 0 (the default) uses every core. The
    // cabinet's bytes are the same whatever the count.
    void setThreadCount(unsigned threads) { FThreadCount = threads; }

    // The stub for the next runs (the author may change the target system).
    void setStubPath(std::string stubPath) { FStubPath = std::move(stubPath); }

private:
    bool cabinetWork(const CabinetSettings &settings, const std::vector<FileRow> &rows);

    CompressionReporter &FReporter;
    std::string FStubPath;
    std::string FOpenCabinetName;
    unsigned FThreadCount = 0;
};

} // namespace sarnith::cabinet
