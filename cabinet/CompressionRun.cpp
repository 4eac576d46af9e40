#include "cabinet/CompressionRun.h"

#include "cabinet/Fci.h"
#include "cabinet/FciCallbacks.h"
#include "cabinet/SelfExtracting.h"
#include "platform/File.h"
#include "platform/IoError.h"

#include <cstring>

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
        FReporter.setStatusText(" Done");
        throw;
    }
    FReporter.setBusy(false);
    FReporter.setStatusText(" Done");
    return ok;
}

bool CompressionRun::cabinetWork(const CabinetSettings &settings, const std::vector<FileRow> &rows)
{
    const std::string base = settings.outputDirectory + kPathSeparator + settings.packageName;
    const std::string cabinetPath = base + ".cab";
    const std::string cabinetName = fileNamePart(cabinetPath);
    const std::string cabinetDirectory = directoryPart(cabinetPath);

    // The record's name buffers hold 255 characters and the terminator.
    if (cabinetName.size() >= CB_MAX_CABINET_NAME || cabinetDirectory.size() >= CB_MAX_CAB_PATH) {
        FReporter.showError(kCannotCreate);
        return false;
    }
    try {
        File::create(cabinetPath).close();
    } catch (const EInOutError &) {
        FReporter.showError(kCannotCreate);
        return false;
    }

    FOpenCabinetName = cabinetPath;
    OpenNameReset reset{FOpenCabinetName};
    CCAB ccab;
    ccab.cb = 999999999;
    ccab.cbFolderThresh = 900000;
    ccab.iCab = 1;
    ccab.iDisk = 0;
    ccab.fFailOnIncompressible = 0;
    ccab.setID = 12345;
    std::memcpy(ccab.szCab, cabinetName.c_str(), cabinetName.size() + 1);
    std::memcpy(ccab.szCabPath, cabinetDirectory.c_str(), cabinetDirectory.size() + 1);
    ERF erf;
    HFCI context = callbacks::create(erf, ccab);
    if (!context) {
        FReporter.showError("FCICreateFailed");
        return false;
    }
    FCISetThreadCount(context, FThreadCount);

    bool complete = true;
    std::vector<std::string> sources;
    sources.reserve(rows.size());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        sources.push_back(row->path + row->caption);

    FReporter.beginAdding(static_cast<int>(sources.size()));
    for (std::string &source : sources) {
        FReporter.stepAdding();
        std::string name = fileNamePart(source);
        if (!FCIAddFile(context, source.data(), name.data(), 0, nullptr, callbacks::status,
                        callbacks::getOpenInfo, tcompTYPE_MSZIP)) {
            complete = false;
            FReporter.fileNotStored(source, erf.erfOper);
        }
    }
    FReporter.endAdding();
    sources.clear();

    if (!FCIFlushCabinet(context, 0, nullptr, callbacks::status)) {
        complete = false;
        FReporter.showError("The flush of the cabinet failed. " + std::string("Code:")
                            + std::to_string(erf.erfOper) + " Desc:" + fciErrorText(erf.erfOper));
    }
    if (!FCIDestroy(context)) {
        complete = false;
        FReporter.showError("The closing of the cabinet failed.");
    }
    FOpenCabinetName.clear();

    if (settings.selfExtracting) {
        if (!assembleSelfExtracting(FStubPath, cabinetPath, base + ".exe", FReporter))
            complete = false;
    }
    return complete;
}

} // namespace sarnith::cabinet
