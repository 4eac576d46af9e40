#include "cabinet/CompressionRun.h"

#include "cabinet/Fci.h"
#include "cabinet/FciCallbacks.h"
#include "cabinet/FileTimes.h"
#include "cabinet/SelfExtracting.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/ReplacingFile.h"

#include <cstring>
#include <memory>

namespace sarnith::cabinet {

namespace {

const char kCannotCreate[] = "Could not create the file specified. Aborting...";

// Empties the open cabinet name however the cabinet work ends.
struct OpenNameReset {
    std::string &name;
    ~OpenNameReset() { name.clear(); }
};

} // namespace

std::string fciErrorText(int code)
{
    switch (code) {
    case FCIERR_NONE:
        return "No error";
    case FCIERR_OPEN_SRC:
        return "Failure opening file to be stored in cabinet";
    case FCIERR_READ_SRC:
        return "Failure reading file to be stored in cabinet";
    case FCIERR_ALLOC_FAIL:
        return "Insufficient memory in FCI";
    case FCIERR_TEMP_FILE:
        return "Could not create a temporary file";
    case FCIERR_BAD_COMPR_TYPE:
        return "Unknown compression type";
    case FCIERR_CAB_FILE:
        return "Could not create cabinet file";
    case FCIERR_USER_ABORT:
        return "Client requested abort";
    case FCIERR_MCI_FAIL:
        return "Failure compressing data";
    default:
        return "Unknown error";
    }
}

std::string fciReasonText(int code, int type)
{
    switch (type) {
    case 0:
        return fciErrorText(code);
    case FCIREFUSED_NAME:
        return "a name in a cabinet holds 1 to 255 bytes and neither \"\\\" nor \"/\"";
    case FCIREFUSED_TOO_LARGE:
        return "larger than a cabinet can hold (" + std::to_string(kMaxFileSize) + " bytes)";
    case FCIREFUSED_CABINET_FULL:
        return "the cabinet would pass its maximum size";
    case FCIREFUSED_TOO_MANY_FILES:
        return "a cabinet holds at most 65535 files";
    case FCIREFUSED_TOO_MANY_FOLDERS:
        return "a cabinet holds at most 65533 folders";
    default:
        return type > 0 ? platform::errnoText(type) : fciErrorText(code);
    }
}

CompressionRun::CompressionRun(CompressionReporter &reporter, std::string stubPath)
    : FReporter(reporter), FStubPath(std::move(stubPath))
{
}

bool CompressionRun::run(const CabinetSettings &settings, const std::vector<FileRow> &rows)
{
    FReporter.setBusy(true);
    bool ok = false;
    try {
        FReporter.learn(settings.selfExtracting);
        FReporter.setStatusText(" Compressing Files...");
        FReporter.processEvents();
        ok = cabinetWork(settings, rows);
        FReporter.processEvents();
    } catch (...) {
        FReporter.setBusy(false);
        FReporter.setStatusText(kFailedStatus);
        throw;
    }
    // " Done" only for a run that wrote everything it was asked to.
    FReporter.setBusy(false);
    FReporter.setStatusText(ok ? kDoneStatus : kFailedStatus);
    return ok;
}

bool CompressionRun::cabinetWork(const CabinetSettings &settings, const std::vector<FileRow> &rows)
{
    const std::string base = settings.outputDirectory + platform::kPathSeparator + settings.packageName;
    const std::string cabinetPath = base + ".cab";
    const std::string cabinetName = platform::fileNamePart(cabinetPath);
    const std::string cabinetDirectory = platform::directoryPart(cabinetPath);

    // A malformed SOURCE_DATE_EPOCH stops the run before anything is written:
    // a package built under it must not quietly carry other times.
    callbacks::Session session;
    try {
        session.times = fileTimesFromEnvironment();
    } catch (const SourceDateEpochError &e) {
        FReporter.showError(e.what());
        return false;
    }

    // The record's name buffers hold 255 characters and the terminator.
    if (cabinetName.size() >= CB_MAX_CABINET_NAME || cabinetDirectory.size() >= CB_MAX_CAB_PATH) {
        FReporter.showError(kCannotCreate);
        FReporter.showReason(cabinetPath, platform::errnoText(ENAMETOOLONG));
        return false;
    }
    // The new cabinet grows under a name of its own and replaces the old one
    // only when the work is over: the old one may be in the list.
    std::unique_ptr<platform::ReplacingFile> writing;
    try {
        writing = platform::replaceKeepingPermissions(cabinetPath);
    } catch (const platform::IoError &e) {
        FReporter.showError(kCannotCreate);
        FReporter.showReason(cabinetPath, platform::errnoText(e.code()));
        return false;
    }

    FOpenCabinetName = cabinetPath;
    OpenNameReset reset{FOpenCabinetName};
    const std::string writingName = platform::fileNamePart(writing->temporaryPath());
    CCAB ccab;
    ccab.cb = 999999999;
    ccab.cbFolderThresh = 900000;
    ccab.iCab = 1;
    ccab.iDisk = 0;
    ccab.fFailOnIncompressible = 0;
    ccab.setID = 12345;
    std::memcpy(ccab.szCab, writingName.c_str(), writingName.size() + 1);
    std::memcpy(ccab.szCabPath, cabinetDirectory.c_str(), cabinetDirectory.size() + 1);
    ERF erf;
    session.cancelled = [this] { return FReporter.cancelled(); };
    HFCI context = callbacks::create(erf, ccab, &session);
    bool complete = context != nullptr;
    std::size_t stored = 0;
    if (!context) {
        FReporter.showError("FCICreateFailed");
        FReporter.showReason(platform::temporaryDirectory(), fciReasonText(erf.erfOper, erf.erfType));
    } else {
        FCISetThreadCount(context, FThreadCount);
        std::vector<std::string> sources;
        sources.reserve(rows.size());
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            sources.push_back(row->path + row->caption);

        const std::string *adding = nullptr;
        std::uint64_t read = 0;
        session.blockRead = [&](unsigned long bytes) {
            read += bytes;
            FReporter.fileProgress(*adding, read, static_cast<std::uint64_t>(session.sourceSize));
        };
        FReporter.beginAdding(static_cast<int>(sources.size()));
        for (std::string &source : sources) {
            if (FReporter.cancelled())
                break;
            FReporter.stepAdding();
            adding = &source;
            read = 0;
            FReporter.fileProgress(source, 0, 0);
            std::string name = platform::fileNamePart(source);
            if (FCIAddFile(context, source.data(), name.data(), 0, nullptr, callbacks::status, callbacks::getOpenInfo,
                           settings.compression.fciType())) {
                ++stored;
            } else {
                complete = false;
                if (erf.erfOper != FCIERR_USER_ABORT)
                    FReporter.fileNotStored(source, erf.erfOper, fciReasonText(erf.erfOper, erf.erfType));
            }
        }
        FReporter.endAdding();
        sources.clear();

        if (!FCIFlushCabinet(context, 0, nullptr, callbacks::status)) {
            complete = false;
            if (erf.erfOper != FCIERR_USER_ABORT) {
                FReporter.showError("The flush of the cabinet failed. " + std::string("Code:")
                                    + std::to_string(erf.erfOper) + " Desc:" + fciErrorText(erf.erfOper));
                FReporter.showReason(erf.erfOper == FCIERR_TEMP_FILE ? platform::temporaryDirectory() : cabinetPath,
                                     fciReasonText(erf.erfOper, erf.erfType));
            }
        }
        if (!FCIDestroy(context)) {
            complete = false;
            FReporter.showError("The closing of the cabinet failed.");
        }
    }
    FOpenCabinetName.clear();

    // Stopped by the user: nothing new is left behind, an old cabinet stays.
    if (FReporter.cancelled())
        return false;
    // Nothing could be made, or files were asked for and none could be
    // stored: an empty cabinet must not take the place of a good one.
    if (!context)
        return false;
    if (!rows.empty() && stored == 0) {
        FReporter.showReason(cabinetPath, "no file could be stored; nothing was written");
        return false;
    }
    try {
        // A cabinet is quickly made again: no waiting for the disk.
        writing->commit(false);
    } catch (const platform::IoError &e) {
        FReporter.showError(kCannotCreate);
        FReporter.showReason(cabinetPath, platform::errnoText(e.code()));
        return false;
    }

    if (settings.selfExtracting) {
        if (!assembleSelfExtracting(FStubPath, cabinetPath, base + ".exe", FReporter))
            complete = false;
    }
    return complete;
}

} // namespace sarnith::cabinet
