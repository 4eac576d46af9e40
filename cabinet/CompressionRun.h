#pragma once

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

// The three cabinet settings of the main window.
struct CabinetSettings {
    std::string packageName;
    std::string outputDirectory;
    bool selfExtracting = false;
};

// How a compression run talks to whoever started it: the main window shows
// these on its status strip and in message boxes; the command line prints them.
class CompressionReporter {
public:
    virtual ~CompressionReporter() = default;

    // The hourglass cursor on (true) and off again (false).
    virtual void setBusy(bool busy) = 0;
    // Text of status panel 0.
    virtual void setStatusText(const std::string &text) = 0;
    // Lets pending window messages through.
    virtual void processEvents() = 0;
    // The learning step of the self-extracting preference, with the setting as it stands.
    virtual void learn(bool selfExtracting) = 0;
    // Files are about to be added: progress range 0..count at position 0, the
    // status bar hidden so that the caption and the progress bar show.
    virtual void beginAdding(int count) = 0;
    // Advances the progress bar by one.
    virtual void stepAdding() = 0;
    // The status bar shows again.
    virtual void endAdding() = 0;
    // An error box with a single OK button.
    virtual void showError(const std::string &text) = 0;
    // A plain message box (no icon) with a single OK button.
    virtual void showMessage(const std::string &text) = 0;
    // A file that could not be stored; the window says nothing, the command line reports it.
    virtual void fileNotStored(const std::string & /*fullPath*/, int /*fciError*/) {}
};

// Texts of the cabinet interface's FCIERR codes, as the flush failure shows them.
std::string fciErrorText(int code);

// The compression run behind Compress Files: learning step, cabinet work,
// then the self-extracting assembly when the setting is on. The caller has
// already refused empty settings.
class CompressionRun {
public:
    // `stubPath` is the self-extractor stub copied in front of the cabinet.
    CompressionRun(CompressionReporter &reporter, std::string stubPath);

    // Runs once over `rows`, given in the file list's (ascending) order; they
    // are stored from the last to the first. Messages go to the reporter. A
    // file error of the self-extracting assembly ("File not found", ...) is
    // thrown as EInOutError after the cursor and " Done" are restored, for the
    // general error box. Returns true when the cabinet (and the program, when
    // asked) was written completely, with every file in it.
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

private:
    bool cabinetWork(const CabinetSettings &settings, const std::vector<FileRow> &rows);

    CompressionReporter &FReporter;
    std::string FStubPath;
    std::string FOpenCabinetName;
    unsigned FThreadCount = 0;
};

} // namespace sarnith::cabinet
